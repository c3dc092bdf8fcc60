#pragma once

// A private Dovecot for the mail tests: its own configuration, base_dir, passwd-file users and maildir storage in a
// scratch folder, listening on loopback ports picked free at start, with a certificate from a CA made by openssl at
// start. No system service is used. Also a silent loopback server that accepts and never says a word.

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::testing {

// A TCP port on 127.0.0.1 that was free a moment ago.
inline int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

inline bool accepts_connections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

struct DovecotOptions {
    // The subjectAltName of the server's certificate.
    std::string certificate_hosts = "DNS:localhost,IP:127.0.0.1";
    // False: the greeting's capabilities name no SASL mechanism, so a client signs in with the LOGIN command.
    bool offers_sasl = true;
};

class DovecotTestServer {
  public:
    static constexpr const char* USER = "alice";

    // `with_tls`: IMAPS on `tls_port()` and STARTTLS on `plain_port()`; without it, one plain port that offers no TLS.
    explicit DovecotTestServer(bool with_tls, std::string password = "dovecot-marker-password",
                               DovecotOptions options = {})
        : with_tls_(with_tls), password_(std::move(password)), options_(std::move(options)) {
        std::filesystem::permissions(folder_.path(),
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
        if (with_tls_) {
            make_certificates();
            tls_port_ = free_loopback_port();
        }
        plain_port_ = free_loopback_port();
        write_configuration();
        start();
    }

    ~DovecotTestServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    DovecotTestServer(const DovecotTestServer&) = delete;
    DovecotTestServer& operator=(const DovecotTestServer&) = delete;

    int tls_port() const { return tls_port_; }
    int plain_port() const { return plain_port_; }
    const std::string& password() const { return password_; }
    // The CA that signed the server's certificate, for SSL_CERT_FILE.
    std::string ca_file() const { return (folder_.path() / "ca.pem").string(); }
    // A CA that signed nothing here: with it the server's certificate is untrusted.
    std::string other_ca_file() const { return (folder_.path() / "other-ca.pem").string(); }
    std::filesystem::path log_file() const { return folder_.path() / "dovecot.log"; }

    // The messages of a folder ("INBOX", or a subfolder's name as IMAP spells it), as the maildir holds them.
    std::vector<std::string> messages(const std::string& folder = "INBOX") const {
        const auto root = folder_.path() / "mail" / USER;
        const auto box = folder == "INBOX" ? root : root / ("." + folder);
        std::vector<std::filesystem::path> files;
        for (const char* part : {"new", "cur"}) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(box / part, ignored)) {
                files.push_back(entry.path());
            }
        }
        // Sorted only so that the order is the same from run to run.
        std::sort(files.begin(), files.end());
        std::vector<std::string> texts;
        for (const auto& file : files) {
            texts.push_back(read_file(file));
        }
        return texts;
    }

  private:
    void openssl(const std::vector<std::string>& arguments) {
        const auto run = run_program("/usr/bin/openssl", arguments);
        if (run.exit_code != 0) {
            throw std::runtime_error("openssl failed: " + run.err);
        }
    }

    void make_certificates() {
        const auto at = [this](const char* name) { return (folder_.path() / name).string(); };
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("ca.key"), "-out", at("ca.pem"),
                 "-days", "2", "-subj", "/CN=Calyvex Test CA"});
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("other-ca.key"), "-out",
                 at("other-ca.pem"), "-days", "2", "-subj", "/CN=Calyvex Other CA"});
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", at("server.key"), "-out", at("server.csr"), "-subj",
                 "/CN=localhost"});
        folder_.write("san.cnf", "subjectAltName=" + options_.certificate_hosts + "\n");
        openssl({"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                 "-CAcreateserial", "-out", at("server.pem"), "-days", "2", "-extfile", at("san.cnf")});
    }

    void write_configuration() {
        const auto root = folder_.path().string();
        // As root, Dovecot wants its own unprivileged users for its internal and login processes, and a mail user
        // that is not root; otherwise everything runs as the user who runs the tests, and the sockets of its internal
        // services go to that user's group too: Dovecot's own group is one an ordinary user cannot give files to.
        std::string internal_user = "dovecot";
        std::string internal_group = "dovecot";
        std::string login_user = "dovenull";
        uid_t mail_uid = 65534;
        gid_t mail_gid = 65534;
        if (geteuid() != 0) {
            const passwd* me = getpwuid(geteuid());
            internal_user = login_user = me != nullptr ? me->pw_name : "nobody";
            const group* my_group = getgrgid(getegid());
            internal_group = my_group != nullptr ? my_group->gr_name : "nogroup";
            mail_uid = geteuid();
            mail_gid = getegid();
        }
        std::filesystem::create_directories(folder_.path() / "mail");
        if (geteuid() == 0 && chown((folder_.path() / "mail").c_str(), mail_uid, mail_gid) != 0) {
            throw std::runtime_error("cannot hand the mail folder to the mail user");
        }
        folder_.write("passwd", std::string(USER) + ":{PLAIN}" + password_ + ":" + std::to_string(mail_uid) + ":" +
                                    std::to_string(mail_gid) + "::" + root + "/mail/" + USER + "::\n");
        std::string config;
        config += "base_dir = " + root + "/run\n";
        config += "state_dir = " + root + "/state\n";
        config += "log_path = " + root + "/dovecot.log\n";
        config += "protocols = imap\nlisten = 127.0.0.1\n";
        config += "default_internal_user = " + internal_user + "\n";
        config += "default_internal_group = " + internal_group + "\n";
        config += "default_login_user = " + login_user + "\n";
        config += "mail_location = maildir:" + root + "/mail/%u\n";
        if (with_tls_) {
            config += "ssl = yes\nssl_cert = <" + root + "/server.pem\nssl_key = <" + root + "/server.key\n";
            config += "disable_plaintext_auth = yes\n";
        } else {
            config += "ssl = no\ndisable_plaintext_auth = no\n";
        }
        config += "auth_mechanisms = plain login\nauth_failure_delay = 0\n";
        if (!options_.offers_sasl) {
            // An explicit capability list replaces Dovecot's own, AUTH= mechanisms included.
            config += "imap_capability = IMAP4rev1 LITERAL+\n";
        }
        config += "passdb {\n  driver = passwd-file\n  args = " + root + "/passwd\n}\n";
        config += "userdb {\n  driver = passwd-file\n  args = " + root + "/passwd\n}\n";
        config +=
            "service imap-login {\n  chroot =\n  inet_listener imap {\n    port = " + std::to_string(plain_port_) +
            "\n  }\n  inet_listener imaps {\n    port = " + std::to_string(tls_port_) + "\n    ssl = yes\n  }\n}\n";
        config +=
            "service stats {\n  unix_listener stats-reader {\n    mode = 0666\n  }\n"
            "  unix_listener stats-writer {\n    mode = 0666\n  }\n}\n";
        config += "namespace inbox {\n  inbox = yes\n  separator = .\n}\n";
        folder_.write("dovecot.conf", config);
    }

    void start() {
        const std::string config = (folder_.path() / "dovecot.conf").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::optional<pid_t> pid =
            spawn_child({"/usr/sbin/dovecot", "-F", "-c", config}, environment_with({}), actions);
        posix_spawn_file_actions_destroy(&actions);
        if (!pid) {
            throw std::runtime_error("cannot start dovecot");
        }
        pid_ = *pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!(accepts_connections(plain_port_) && (!with_tls_ || accepts_connections(tls_port_)))) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                throw std::runtime_error("dovecot stopped at start: " + read_file(log_file()));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("dovecot did not start listening");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ScratchFolder folder_;
    bool with_tls_;
    std::string password_;
    DovecotOptions options_;
    int tls_port_ = 0;
    int plain_port_ = 0;
    pid_t pid_ = 0;
};

// A loopback server that accepts connections and never answers: a stand-in for a server that hangs.
class SilentServer {
  public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot open the silent server");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // The kernel completes the handshake from the listen queue, so nobody needs to call accept.
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace calyvex::calendar_engine::testing
