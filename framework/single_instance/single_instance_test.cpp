/*
 * Runs the single-instance module end to end with a separate probe program. The fixture starts a
 * first probe in a fresh runtime folder; each test then starts further probes or talks to the
 * socket directly. The probe's printed lines ("ready", then "begin" with the working folder and
 * arguments, then "end") show when and with what the callback ran. A plain test also round-trips
 * the record encoding.
 */
#include "framework/single_instance/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace calyvex::framework {
namespace {

using namespace std::chrono_literals;

const std::string PROBE = std::string(CALYVEX_TEST_BIN_DIR) + "/single_instance_probe";

// One run of the probe with its standard output on a pipe.
class Probe {
  public:
    Probe(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, const std::string& cwd) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the pipe's write end becomes the child's standard output. dup2 clears close-on-exec
        // on it, while both original pipe ends stay close-on-exec.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // posix_spawn_file_actions_addchdir_np sets the child's working folder, which a
        // handed-over record must report.
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<std::string> argv_strings{PROBE};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_strings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The given variables replace inherited ones: of two equal names a program reads the first.
        auto overridden = [&](const std::string& entry) {
            for (const std::string& e : extra_env)
                if (entry.substr(0, entry.find('=')) == e.substr(0, e.find('=')))
                    return true;
            return false;
        };
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; ++e)
            if (!overridden(*e))
                env_strings.emplace_back(*e);
        env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp;
        for (auto& e : env_strings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int spawned = posix_spawn(&pid_, PROBE.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that reads see end of file once the child exits.
        close(out[1]);
        out_ = out[0];
        if (spawned != 0)
            throw std::runtime_error("cannot start the probe");
    }
    // Kills a probe that has not been reaped, so a failed test leaves no process holding the lock
    // or the socket.
    ~Probe() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }
    // The next line of its standard output, or "" after `timeout`.
    std::string line(std::chrono::milliseconds timeout = 10s) {
        // Buffers partial reads and returns one line at a time. The single deadline spans every
        // poll, so the timeout limits the whole call.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return "";
            pollfd p{out_, POLLIN, 0};
            // A poll result of 0 is the timeout; end of file or a read error also return "".
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char chunk[512];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The exit status, or -1 when it has not ended within `timeout`.
    int wait(std::chrono::milliseconds timeout = 10s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        // Polls with WNOHANG every 10 ms. A probe ended by a signal reports 128 plus the signal
        // number.
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

class SingleInstance : public testing::Test {
  protected:
    SingleInstance() {
        char pattern[] = "/tmp/calyvex-si-test.XXXXXX";
        // mkdtemp gives each test its own folder, passed to the probes as XDG_RUNTIME_DIR, so
        // tests do not share a lock.
        root_ = mkdtemp(pattern);
        env_ = {"XDG_RUNTIME_DIR=" + root_, "CALYVEX_PROBE_HANDLER_MS=300"};
        first_ = std::make_unique<Probe>(std::vector<std::string>{}, env_, "/");
        // Waiting for "ready" makes sure the first probe is the first start before any test starts
        // another.
        EXPECT_EQ(first_->line(), "ready");
    }
    ~SingleInstance() override {
        // The first probe is ended before its folder is removed.
        first_.reset();
        std::filesystem::remove_all(root_);
    }
    // The test expects the private temporary folder to be a calyvex subfolder of XDG_RUNTIME_DIR.
    std::string socket_path() const { return root_ + "/calyvex/calyvex.sock"; }

    // Connects to the running instance, sends `bytes` and answers what came back before it closed (or "timeout").
    std::string send_raw(const std::string& bytes) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_path().c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return "no connection";
        }
        (void)!write(fd, bytes.data(), bytes.size());
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char answer[8];
        ssize_t n = read(fd, answer, sizeof answer);
        close(fd);
        // Zero bytes, meaning closed with no answer, gives an empty string; any read error, a
        // timeout included, gives "timeout".
        return n < 0 ? "timeout" : std::string(answer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }

    std::string root_;
    std::vector<std::string> env_;
    std::unique_ptr<Probe> first_;
};

TEST_F(SingleInstance, a_second_start_hands_over_its_arguments_and_ends_with_0) {
    // An argument holding a space and a URL-like argument must arrive as separate, unchanged
    // fields.
    Probe second({"a b", "norvanesoft-calyvex://cb?code=1"}, env_, "/tmp");
    // The program is the probe's absolute path, and the working folder is the second probe's own,
    // /tmp.
    EXPECT_EQ(first_->line(), "begin cwd=/tmp [" + PROBE + "] [a b] [norvanesoft-calyvex://cb?code=1]");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(first_->line(), "end");
    // An empty line after one second means the second probe wrote nothing before its standard
    // output closed.
    EXPECT_EQ(second.line(1s), "") << "a second start prints nothing of its own";
}

TEST_F(SingleInstance, two_second_starts_are_handled_one_after_the_other) {
    // Both start at once. Because the listener waits for each callback, the output must go begin,
    // end, begin, end without overlapping, in either order of the two starts.
    Probe second({"one"}, env_, "/");
    Probe third({"two"}, env_, "/");
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i)
        lines.push_back(first_->line());
    EXPECT_TRUE(lines[0].starts_with("begin") && lines[2].starts_with("begin")) << lines[0] << " " << lines[2];
    EXPECT_EQ(lines[1], "end");
    EXPECT_EQ(lines[3], "end");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(third.wait(), 0);
}

TEST_F(SingleInstance, malformed_or_oversized_records_are_refused_and_the_instance_serves_on) {
    // Each of these must close the connection with no answer byte: a length above the cap, a
    // payload with no final NUL, a relative program path, and a header cut off after two bytes,
    // which is refused once the read timeout passes.
    SecondStart relative{{"relative/path"}, "/"};
    std::string oversized = "\x7f\xff\xff\xff";
    for (const std::string& bytes :
         {oversized, std::string("\0\0\0\3abc", 7), encode_second_start(relative), std::string("\0\0", 2)})
        EXPECT_EQ(send_raw(bytes), "") << "closed without an answer";
    // A well-formed record is still taken afterwards, showing the listener kept serving. The
    // program path only needs a leading slash, not an existing file.
    EXPECT_EQ(send_raw(encode_second_start({{"/bin/probe", "x"}, "/"})), std::string(1, SECOND_START_TAKEN));
    EXPECT_EQ(first_->line(), "begin cwd=/ [/bin/probe] [x]");
    // A probe started after the bad records still hands over and ends with 0.
    Probe second({}, env_, "/");
    EXPECT_EQ(second.wait(), 0);
}

TEST_F(SingleInstance, a_peer_of_another_user_is_refused) {
    // Only root can take on another uid, so the test is skipped otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    std::string record = encode_second_start({{"/bin/probe", "foreign"}, "/"});
    std::string path = socket_path();
    pid_t child = fork();
    if (child == 0) {
        // Another user at connect time, yet allowed through the private folder, so only the peer check can refuse.
        if (seteuid(65534) != 0)
            _exit(10);
        // setfsuid(0) keeps file access as root, so the connect passes the 0600 socket while the
        // peer credentials name the other uid.
        setfsuid(0);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(11);
        // The server may refuse before the record is written: an EPIPE must not end the child by SIGPIPE.
        (void)!send(fd, record.data(), record.size(), MSG_NOSIGNAL);
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char answer;
        ssize_t n = read(fd, &answer, 1);
        // Closed unanswered: an end of file, or a reset since the record was left unread.
        _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 12);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user, 11: could not connect, 12: answered or timed out";
    // No "begin" line within 500 ms means the callback never ran for the refused peer.
    EXPECT_EQ(first_->line(500ms), "") << "the handler never ran";
}

TEST(SecondStartRecord, reads_back_what_it_wrote) {
    // Round-trips an empty argument and non-ASCII text along with the usual fields.
    SecondStart start{{"/usr/bin/calyvex", "", "norvanesoft-calyvex://x?a=1&b=2", "ümlaut"}, "/home/u"};
    std::string record = encode_second_start(start);
    ASSERT_EQ(second_start_payload_length(reinterpret_cast<const unsigned char*>(record.data())), record.size() - 4);
    EXPECT_EQ(decode_second_start_payload(record.substr(4)), start);
    // A single field names no program, and "/\0/x" has no final NUL, so both are refused.
    EXPECT_FALSE(decode_second_start_payload(std::string("/\0", 2)).has_value());
    EXPECT_FALSE(decode_second_start_payload(std::string("/\0/x", 4)).has_value());
}

}  // namespace
}  // namespace calyvex::framework
