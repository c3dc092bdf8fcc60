/*
 * Runs a loopback HTTP listener on a port the kernel picks. A single thread accepts clients one at
 * a time, keeps the first request line of each and answers every client with an empty 200. The
 * constructor binds, listens and then starts the thread. The destructor sets stopping_ and joins.
 * requests() copies the list under the mutex, so tests can read it while the thread appends.
 */
#include "tests/e2e/loopback_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace calyvex::e2e {

LoopbackRecorder::LoopbackRecorder() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address has port 0, so the kernel chooses one, and getsockname writes the chosen
    // port back into address.
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the listener and port_ are ready.
    thread_ = std::thread([this] { serve(); });
}

LoopbackRecorder::~LoopbackRecorder() {
    // serve checks stopping_ at least every 100 ms between clients, so the join returns soon
    // after.
    stopping_ = true;
    thread_.join();
    close(listener_);
}

std::string LoopbackRecorder::address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackRecorder::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackRecorder::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 100 ms timeout is what lets the loop notice stopping_ when no client arrives.
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request;
        char chunk[2048];
        pollfd reading{client, POLLIN, 0};
        // Reads until a CRLF arrives, the peer closes, or 1000 ms pass without data, since only
        // the request line is kept.
        while (request.find("\r\n") == std::string::npos && poll(&reading, 1, 1000) > 0) {
            ssize_t got = read(client, chunk, sizeof chunk);
            if (got <= 0)
                break;
            request.append(chunk, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard lock(mutex_);
            // With no CRLF, find gives npos and substr keeps the whole partial text, which may be
            // empty.
            requests_.push_back(request.substr(0, request.find("\r\n")));
        }
        constexpr const char ANSWER[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // The write result is ignored; the client only needs an answer before the close.
        [[maybe_unused]] ssize_t written = write(client, ANSWER, sizeof ANSWER - 1);
        close(client);
    }
}

}  // namespace calyvex::e2e
