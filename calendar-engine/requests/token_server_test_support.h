/*
 * Supports the request tests with throwaway TLS material and a loopback token server in a child
 * process. TestCertificates runs the openssl program to make two self-signed CAs and a server key
 * and certificate signed by the first, all as files in one folder. Its getters only build paths.
 * TokenServer starts a python3 script with a record file and, when given, the certificate and key.
 * It reads the port the script prints as its first stdout line and kills the script on
 * destruction. received() reads the record back, one JSON line per request, so tests can see what
 * reached the server.
 */
#pragma once

// A loopback token endpoint for the request tests, with certificates from a CA made for the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::testing {

// A CA made for the test, a server certificate it signed, and a second CA that signed nothing the server shows.
class TestCertificates {
  public:
    // `hosts` is the certificate's subjectAltName, for example "DNS:localhost,IP:127.0.0.1".
    TestCertificates(const std::filesystem::path& folder, const std::string& hosts) : folder_(folder) {
        // The second CA signs nothing, so a test can trust a CA that did not sign the server
        // certificate.
        make_ca("ca");
        make_ca("other-ca");
        const std::string ext = write("server.ext", "subjectAltName=" + hosts + "\n");
        openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                 path("server.key"), "-out", path("server.csr")});
        // -CAcreateserial writes a serial file beside the CA. Two days of validity covers a test
        // run.
        openssl({"x509", "-req", "-in", path("server.csr"), "-CA", ca_file(), "-CAkey", path("ca.key"),
                 "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", path("server.crt")});
    }
    std::string ca_file() const { return path("ca.crt"); }
    std::string other_ca_file() const { return path("other-ca.crt"); }
    std::string certificate() const { return path("server.crt"); }
    std::string key() const { return path("server.key"); }

  private:
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name) << text;
        return path(name);
    }
    void make_ca(const std::string& name) const {
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Calyvex test " + name,
                 "-keyout", path(name + ".key"), "-out", path(name + ".crt")});
    }
    // Throws with openssl's stderr, so a failed set-up stops the test instead of leaving files
    // missing.
    static void openssl(const std::vector<std::string>& arguments) {
        const ChildRun run = run_program("/usr/bin/openssl", arguments);
        if (run.exit_code != 0) {
            throw std::runtime_error("openssl failed: " + run.err);
        }
    }

    std::filesystem::path folder_;
};

// The loopback token endpoint of testdata/token_server.py, stopped when the object goes.
class TokenServer {
  public:
    // HTTPS with the certificate and key; plain HTTP when both are empty.
    TokenServer(const std::filesystem::path& folder, const std::string& certificate, const std::string& key)
        : record_((folder / "requests.jsonl").string()) {
        // O_CLOEXEC keeps both pipe ends out of the child except the dup2 onto its stdout. Once
        // the parent closes its copy, the child holds the only write end.
        int out_pipe[2];
        if (pipe2(out_pipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        std::vector<std::string> argv{
            "/usr/bin/python3", std::string(CALYVEX_SOURCE_DIR) + "/calendar-engine/requests/testdata/token_server.py",
            record_};
        if (!certificate.empty()) {
            argv.push_back(certificate);
            argv.push_back(key);
        }
        const std::optional<pid_t> pid = spawn_child(argv, environment_with({}), actions);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end must close before reading. Otherwise a child that exits without
        // printing would leave the read waiting forever instead of seeing end of file.
        close(out_pipe[1]);
        if (!pid) {
            close(out_pipe[0]);
            throw std::runtime_error("cannot start the token server");
        }
        pid_ = *pid;
        std::string line;
        char c = 0;
        // Reads one byte at a time up to the first newline, so nothing past the port line is taken
        // from the pipe.
        while (read(out_pipe[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out_pipe[0]);
        // atoi gives 0 for text that is not a number, and an empty line appears if the child ended
        // first. Both cases reach the throw below.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            throw std::runtime_error("the token server gave no port");
        }
    }
    // SIGKILL and then waitpid, so the server is gone and reaped when the object goes out of
    // scope.
    ~TokenServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    TokenServer(const TokenServer&) = delete;
    TokenServer& operator=(const TokenServer&) = delete;

    int port() const { return port_; }

    // One JSON object per request received: path, accept, content_type, body.
    std::vector<nlohmann::json> received() const {
        // Each call rereads the whole file, so it holds every request so far. A line that is not
        // JSON makes parse throw.
        std::vector<nlohmann::json> requests;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) {
            requests.push_back(nlohmann::json::parse(line));
        }
        return requests;
    }

  private:
    // Path of the record file, passed to the script as its first argument.
    std::string record_;
    pid_t pid_ = 0;
    int port_ = 0;
};

}  // namespace calyvex::calendar_engine::testing
