#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/lifeline.h"

extern char** environ;

namespace calyvex::platform {
namespace {

std::string system_error(int error) {
    return std::strerror(error);
}

// Both ends close-on-exec, so that a child started at the same moment by another thread never inherits them.
std::expected<std::pair<UniqueFd, UniqueFd>, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(system_error(errno));
    }
    return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class FileActions {
  public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// The shell ignores SIGPIPE and its threads may block signals; ignored dispositions and masks survive exec, so the
// child gets the defaults back. Its own process group keeps terminal signals meant for the shell away from it.
int configure_attributes(posix_spawnattr_t* attributes) {
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    int rc = ::posix_spawnattr_setsigdefault(attributes, &all);
    if (rc == 0)
        rc = ::posix_spawnattr_setsigmask(attributes, &none);
    if (rc == 0)
        rc = ::posix_spawnattr_setpgroup(attributes, 0);
    if (rc == 0) {
        rc = ::posix_spawnattr_setflags(attributes,
                                        POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    return rc;
}

void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);  // not yet reaped, so the id is still this child's
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// An argv element ends at its first NUL byte, so such an argument would reach the child cut short, as a different
// argument than the caller meant.
std::expected<void, std::string> refuse_nul_bytes(const RunRequest& request) {
    if (request.program.find('\0') != std::string::npos) {
        return std::unexpected(std::string("The program path holds a NUL byte"));
    }
    for (std::size_t i = 0; i < request.args.size(); ++i) {
        if (request.args[i].find('\0') != std::string::npos) {
            return std::unexpected("Argument " + std::to_string(i + 1) + " holds a NUL byte");
        }
    }
    return {};
}

// The shell's environment, for the child, with the variable that names its lifeline.
std::vector<std::string> child_environment() {
    const std::string prefix = std::string(LIFELINE_ENV) + "=";
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix))
            entries.emplace_back(*entry);
    }
    entries.push_back(prefix + std::to_string(LIFELINE_FD));
    return entries;
}

}  // namespace

std::expected<SpawnedChild, std::string> spawn_child(const RunRequest& request) {
    if (auto refused = refuse_nul_bytes(request); !refused) {
        return std::unexpected(refused.error());
    }
    auto out = make_pipe();
    if (!out)
        return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err)
        return std::unexpected(err.error());
    std::optional<std::pair<UniqueFd, UniqueFd>> in;
    if (request.stdin_bytes) {
        auto made = make_pipe();
        if (!made)
            return std::unexpected(made.error());
        in = std::move(*made);
    }
    // Its write end stays with the shell alone (close-on-exec), so it closes when the shell ends, however it ends.
    auto lifeline = make_pipe();
    if (!lifeline)
        return std::unexpected(lifeline.error());

    FileActions actions;
    int rc = in ? ::posix_spawn_file_actions_adddup2(actions.get(), in->first.get(), STDIN_FILENO)
                : ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = ::posix_spawn_file_actions_adddup2(actions.get(), out->second.get(), STDOUT_FILENO);
    if (rc == 0)
        rc = ::posix_spawn_file_actions_adddup2(actions.get(), err->second.get(), STDERR_FILENO);
    if (rc == 0)
        rc = ::posix_spawn_file_actions_adddup2(actions.get(), lifeline->first.get(), LIFELINE_FD);
    // Descriptors the shell opened without close-on-exec (libraries do) must not leak into the child either.
    if (rc == 0)
        rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), LIFELINE_FD + 1);
    SpawnAttributes attributes;
    if (rc == 0)
        rc = configure_attributes(attributes.get());
    if (rc != 0)
        return std::unexpected(system_error(rc));

    std::vector<char*> argv;
    argv.reserve(request.args.size() + 2);
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const std::string& arg : request.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment();
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    rc = ::posix_spawn(&pid, request.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (rc != 0)
        return std::unexpected(system_error(rc));

    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int error = errno;
        kill_and_reap(pid);
        return std::unexpected(system_error(error));
    }
    SpawnedChild child;
    child.pid = pid;
    child.pidfd = UniqueFd(pidfd);
    child.stdout_reader = std::move(out->first);
    child.stderr_reader = std::move(err->first);
    child.lifeline_writer = std::move(lifeline->second);
    if (in)
        child.stdin_writer = std::move(in->second);
    return child;
}

}  // namespace calyvex::platform
