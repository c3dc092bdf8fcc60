/*
 * Relays each loopback client to an IMAP server on loopback, one connection at a time, from a
 * background thread that the constructor starts and the destructor stops. Client bytes are
 * searched for " APPEND " and server bytes for the tagged APPENDUID answer, and depending on the
 * Cut mode the proxy drops the connection at one of those points. The connections and cuts
 * counters let a test check how often the engine connected and how many connections were broken.
 */
#pragma once

// A loopback relay in front of a plain IMAP server that breaks connections around APPEND, as a network might.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace calyvex::calendar_engine::testing {

class CuttingProxy {
  public:
    enum class Cut {
        first_append_answer,  // the server stores the first APPEND, but its answer never arrives
        every_append,         // every APPEND is lost before the server sees it
    };

    // The address leaves sin_port zero, so bind takes a free port chosen by the system, read back
    // through getsockname; the thread starts only after port_ is set, so port() is valid once the
    // constructor returns.
    CuttingProxy(int server_port, Cut cut) : server_port_(server_port), cut_(cut) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot open the proxy");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CuttingProxy() {
        // stopping_ must be set before the join: serve and relay both recheck it after each 100 ms
        // poll, and only then does the thread return.
        stopping_ = true;
        thread_.join();
        close(listener_);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_; }
    int cuts() const { return cuts_; }

  private:
    // Returns -1 when the server cannot be reached; serve still counts that connection and closes
    // the client.
    int connect_server() const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server_port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // One client at a time is enough: the engine holds one connection.
    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 100 ms timeout makes the loop recheck stopping_ even while no client connects.
            if (poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = connect_server();
            // Counted before checking that both sockets opened, so a failed attempt counts as a
            // connection too.
            ++connections_;
            if (client >= 0 && server >= 0) {
                relay(client, server);
            }
            close(client);
            close(server);
        }
    }

    void relay(int client, int server) {
        // append_sent is per connection, but cuts_ is shared, so only the first APPENDUID answer
        // over the proxy's whole life is swallowed.
        bool append_sent = false;
        std::string from_server;
        char buffer[65536];
        while (!stopping_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0) {
                continue;
            }
            if (fds[0].revents != 0) {
                const ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0) {
                    return;
                }
                const std::string_view data(buffer, static_cast<std::size_t>(got));
                if (data.find(" APPEND ") != std::string_view::npos) {
                    // With every_append the command is never written, so the server never sees it,
                    // and returning closes both sockets; each such loss is one cut.
                    if (cut_ == Cut::every_append) {
                        ++cuts_;
                        return;
                    }
                    append_sent = true;
                }
                // A short write ends the relay the same way a closed peer does.
                if (write(server, buffer, static_cast<std::size_t>(got)) != got) {
                    return;
                }
            }
            if (fds[1].revents != 0) {
                const ssize_t got = read(server, buffer, sizeof buffer);
                if (got <= 0) {
                    return;
                }
                const std::string_view data(buffer, static_cast<std::size_t>(got));
                // The tagged answer to the first APPEND is swallowed with the connection.
                if (append_sent && cuts_ == 0 && data.find(" OK [APPENDUID") != std::string_view::npos) {
                    // Later APPENDUID answers, on this or any other connection, pass through
                    // unchanged because cuts_ is no longer zero.
                    ++cuts_;
                    return;
                }
                if (write(client, buffer, static_cast<std::size_t>(got)) != got) {
                    return;
                }
            }
        }
    }

    int server_port_;
    Cut cut_;
    int listener_ = -1;
    int port_ = 0;
    // Atomics, since the test thread sets stopping_ and reads the counters while serve runs on its
    // own thread.
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> cuts_{0};
    std::thread thread_;
};

}  // namespace calyvex::calendar_engine::testing
