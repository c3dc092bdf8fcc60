/*
 * Keeps the program to one running instance per folder. An exclusive flock on a lock file picks
 * the first start, which listens on a Unix-domain socket beside it. A later start connects, sends
 * its encoded arguments and working folder, waits for a single answer byte and ends the process
 * from inside on_build. The listening thread serves peers one at a time: it checks the peer's uid,
 * the size cap and the record format, runs the callback on the main thread, and answers only after
 * the callback has returned.
 */
#include "framework/single_instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "framework/app.h"
#include "framework/runtime.h"
#include "platform/folders.h"

namespace calyvex::framework {
namespace {

constexpr const char* LOCK_FILE = "calyvex.lock";
constexpr const char* SOCKET_FILE = "calyvex.sock";

// Reads errno at the moment of the call, so it must come before any other call that could change
// errno.
std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Splits milliseconds into seconds and microseconds, so 2500 ms gives {2, 500000}.
timeval as_timeval(std::chrono::milliseconds duration) {
    return timeval{static_cast<time_t>(duration.count() / 1000),
                   static_cast<suseconds_t>(duration.count() % 1000 * 1000)};
}

Result<sockaddr_un> socket_address(const std::filesystem::path& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder / SOCKET_FILE).string();
    // The path and its ending NUL must both fit in sun_path, hence >= rather than >.
    if (path.size() >= sizeof address.sun_path)
        return fail("the socket path is too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Loops over short reads and retries on EINTR. It returns false on end of file before size bytes,
// or on any error, including a receive timeout, which read reports as an error.
bool read_exactly(int fd, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a peer that has closed into an EPIPE error instead of a
        // SIGPIPE that would end the process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

class SingleInstanceModule : public Module {
  public:
    SingleInstanceModule(SecondInstanceCallback callback, SingleInstanceOptions options)
        : callback_(std::move(callback)), options_(std::move(options)) {}

    std::string name() const override { return "single-instance"; }

    Result<> on_build(AppHandle& app) override {
        if (!options_.enabled)
            return {};
        // A folder supplier set in the options takes the place of the platform's private temporary
        // folder.
        Result<std::filesystem::path> folder = options_.folder ? options_.folder() : platform::private_temp_folder();
        if (!folder) {
            // Without a private folder there is no safe meeting point; this start runs on alone.
            std::fprintf(stderr, "WARNING: single instance is off: %s\n", folder.error().c_str());
            return {};
        }
        // O_NOFOLLOW refuses a symlink placed at the lock path, and 0600 keeps a newly made file
        // to this user. O_CLOEXEC keeps the descriptor out of programs started later, which would
        // otherwise share the lock.
        int lock = ::open((*folder / LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0)
            return fail(system_error("cannot open the single-instance lock"));
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting for
        // the first instance to end.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            return serve(app, *folder);  // the lock stays held: never closed
        // errno is saved because close may overwrite it.
        int error = errno;
        ::close(lock);
        // Only EWOULDBLOCK means another instance holds the lock; any other error fails the build.
        if (error != EWOULDBLOCK)
            return fail("cannot take the single-instance lock: " + std::string(std::strerror(error)));
        return hand_over(*folder);
    }

  private:
    // The first start: listens for second starts for the rest of the process's life.
    Result<> serve(AppHandle& app, const std::filesystem::path& folder) {
        Result<sockaddr_un> address = socket_address(folder);
        if (!address)
            return fail(address.error());
        ::unlink(address->sun_path);  // left by an instance that ended; the lock says none runs
        int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return fail(system_error("cannot open the single-instance socket"));
        // A umask of 0177 makes bind create the socket file with mode 0600 at most, so only this
        // user can connect. The umask is process-wide, so the old mask is put back right after
        // bind.
        mode_t old_mask = ::umask(0177);
        int bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        ::umask(old_mask);
        // The backlog of 16 lets that many later starts queue while one is being handled.
        if (bound != 0 || ::listen(listener, 16) != 0) {
            std::string error = system_error("cannot listen on the single-instance socket");
            ::close(listener);
            return fail(error);
        }
        // The detached thread gets copies of the handle and the listener descriptor, and it uses
        // this module's callback and options for as long as it runs.
        std::thread([this, app, listener] { accept_loop(app, listener); }).detach();
        return {};
    }

    [[noreturn]] void accept_loop(AppHandle app, int listener) {
        while (true) {
            int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                // Errors other than EINTR, such as running out of descriptors, pause 50 ms so the
                // loop does not spin.
                if (errno != EINTR)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // One at a time: a second start waits until the one before it has been handled. One that fails is
            // reported, and the program goes on listening for the next.
            runtime::run_reporting_failure([&] { serve_peer(app, peer); }, "second start not handled");
            ::close(peer);
        }
    }

    void serve_peer(AppHandle& app, int peer) {
        ucred credentials{};
        socklen_t length = sizeof credentials;
        // SO_PEERCRED gives the uid of the process that connected. A failed query is refused the
        // same way as another user.
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != ::getuid()) {
            std::fprintf(stderr, "WARNING: refused a second start of another user (uid %u)\n",
                         static_cast<unsigned>(credentials.uid));
            return;
        }
        // The receive timeout limits how long a silent or slow peer can hold up the one-at-a-time
        // loop.
        timeval timeout = as_timeval(options_.read_timeout);
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        unsigned char header[4];
        if (!read_exactly(peer, reinterpret_cast<char*>(header), sizeof header))
            return;
        std::size_t size = second_start_payload_length(header);
        // The length is checked against the cap before any payload buffer is made, so a header
        // announcing 0x7fffffff bytes allocates nothing.
        if (size > MAX_SECOND_START_PAYLOAD) {
            std::fprintf(stderr, "WARNING: refused a second start of %zu bytes\n", size);
            return;
        }
        std::string payload(size, '\0');
        if (!read_exactly(peer, payload.data(), size))
            return;
        Result<SecondStart> start = decode_second_start_payload(payload);
        if (!start) {
            std::fprintf(stderr, "WARNING: refused a second start: %s\n", start.error().c_str());
            return;
        }
        // The promise sits in a shared_ptr so that the task copied to the main thread and this
        // thread both keep it alive. Blocking on its future here keeps peers strictly one after
        // another and holds back the answer until the handler returns.
        auto handled = std::make_shared<std::promise<void>>();
        std::future<void> done = handled->get_future();
        app.run_on_main_thread([this, app, start = std::move(*start), handled]() mutable {
            try {
                callback_(app, std::move(start.args), std::move(start.working_folder));
            } catch (...) {
                std::fprintf(stderr, "WARNING: the second-start handler failed\n");
            }
            handled->set_value();
        });
        done.wait();
        // The answer is sent even when the handler failed. A failed write is not acted on, because
        // the peer is closed next either way.
        write_all(peer, std::string(1, SECOND_START_TAKEN));
    }

    // A later start: hands its start to the running instance and ends once it has been taken.
    Result<> hand_over(const std::filesystem::path& folder) {
        Result<sockaddr_un> address = socket_address(folder);
        if (!address)
            return fail(address.error());
        std::string record = encode_second_start(own_start());
        // The payload length is record.size() - 4. Using the receiver's own cap means a record
        // that would be refused unread is rejected here with a clear error.
        if (record.size() - 4 > MAX_SECOND_START_PAYLOAD)
            return fail("the command line is too long to hand over");
        // The running instance may hold the lock a moment before it listens.
        for (int attempt = 0; attempt < 100; ++attempt) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return fail(system_error("cannot open a socket to the running instance"));
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
                // This timeout covers the one-byte read, and so the whole time the running
                // instance's callback may take before answering.
                timeval timeout = as_timeval(options_.answer_timeout);
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                char answer = 0;
                bool taken = write_all(fd, record) && read_exactly(fd, &answer, 1) && answer == SECOND_START_TAKEN;
                ::close(fd);
                if (!taken)
                    return fail("the running instance did not take the command line");
                // _Exit skips destructors and atexit handlers, so buffered output is flushed by
                // hand first. The status 0 marks a successful hand-over.
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(0);
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fail("the running instance does not answer");
    }

    SecondInstanceCallback callback_;
    SingleInstanceOptions options_;
};

}  // namespace

// Reads /proc/self/cmdline, where each argument ends with a NUL. The loop splits on NUL and still
// keeps a last argument that has no NUL after it.
SecondStart own_start() {
    SecondStart start;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos)
            end = all.size();
        args.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // The resolved executable path replaces argv[0], which may be relative or a bare name, so the
    // receiver's absolute-path check passes. When the link cannot be read, argv[0] is used
    // instead, or an empty string when there are no arguments.
    start.args.push_back(error ? (args.empty() ? std::string() : args.front()) : self.string());
    if (args.size() > 1)
        start.args.insert(start.args.end(), args.begin() + 1, args.end());
    std::filesystem::path cwd = std::filesystem::current_path(error);
    // A current folder that cannot be read is sent as an empty working folder rather than failing.
    start.working_folder = error ? std::string() : cwd.string();
    return start;
}

std::shared_ptr<Module> make_single_instance_module(SecondInstanceCallback callback, SingleInstanceOptions options) {
    return std::make_shared<SingleInstanceModule>(std::move(callback), std::move(options));
}

}  // namespace calyvex::framework
