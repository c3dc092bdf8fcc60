/*
 * Drives WebKitWebDriver through plain HTTP/1.1 on loopback. `start` picks a free port, spawns the
 * driver with the caller's environment added, and polls /status until it answers 200. It then
 * posts /session with capabilities naming the program and its arguments. Each session command goes
 * through `command`, which prefixes "/session/<id>" and unwraps the "value" field. `http_json`
 * opens one connection per request and reads until the server closes it. The destructor ends the
 * session before stopping the driver.
 */
#include "tests/e2e/webdriver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/e2e/child_environment.h"

namespace calyvex::e2e {
namespace {

constexpr const char* DRIVER = "/usr/bin/WebKitWebDriver";

// The port in `addr` stays 0 from value-initialisation, so bind lets the kernel choose one.
// getsockname reads the choice back, and the socket is closed so the driver can bind that port
// itself.
int free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// Each chunk is a hex size line, CRLF, the data, then CRLF. For "5\r\nhello\r\n0\r\n\r\n" the
// first size is 5 and "hello" is kept. `at` then moves 2+5+2 bytes past the size line to "0", and
// size 0 stops the loop. Trailers are ignored.
std::string dechunk(const std::string& body) {
    std::string out;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t line_end = body.find("\r\n", at);
        if (line_end == std::string::npos)
            break;
        // strtoul stops at the first non-hex character, so a chunk extension such as "5;x" still
        // reads as 5.
        std::size_t size = std::strtoul(body.substr(at, line_end - at).c_str(), nullptr, 16);
        if (size == 0)
            break;
        out += body.substr(line_end + 2, size);
        at = line_end + 2 + size + 2;
    }
    return out;
}

// A pid of 0 or less means there is nothing to stop, as with a moved-from session.
void kill_and_reap(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // SIGTERM gets 50 polls 20 ms apart, about one second. After that SIGKILL and a blocking wait
    // make sure the child is reaped.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::string calyvex_binary() {
    // CALYVEX_BIN_DIR comes from the build, not from this file.
    return std::string(CALYVEX_BIN_DIR) + "/calyvex";
}

bool have_display() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

std::expected<HttpAnswer, std::string> http_json(int port, const std::string& method, const std::string& path,
                                                 const Json* body) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return std::unexpected(std::string("connect: ") + std::strerror(errno));
    }
    std::string payload = body ? body->dump() : "";
    // "Connection: close" makes the server end the stream after its answer, so reading until EOF
    // takes in the whole response. Content-Length is 0 when there is no body.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\nContent-Type: application/json; charset=utf-8\r\n"
                          "Content-Length: " +
                          std::to_string(payload.size()) + "\r\n\r\n" + payload;
    // write may take only part of the request, so the loop continues from `sent` until all of it
    // is out.
    for (std::size_t sent = 0; sent < request.size();) {
        ssize_t n = write(fd, request.data() + sent, request.size() - sent);
        if (n <= 0) {
            close(fd);
            return std::unexpected("write failed");
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string response;
    char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        response.append(buffer, static_cast<std::size_t>(n));
    close(fd);

    std::size_t head_end = response.find("\r\n\r\n");
    // Twelve bytes is the least that holds "HTTP/1.1 NNN", with the code at offsets 9 to 11. For
    // example, "HTTP/1.1 404 Not Found" gives 404.
    if (head_end == std::string::npos || response.size() < 12)
        return std::unexpected("malformed HTTP answer");
    HttpAnswer answer;
    answer.status = std::atoi(response.substr(9, 3).c_str());
    std::string head = response.substr(0, head_end);
    std::string content = response.substr(head_end + 4);
    // The head is lowercased so the Transfer-Encoding match ignores case. The body is left as it
    // came.
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head.find("transfer-encoding: chunked") != std::string::npos)
        content = dechunk(content);
    // Parsing with exceptions off turns invalid JSON into a discarded value instead of throwing.
    // An empty body gives null.
    answer.body = content.empty() ? Json() : Json::parse(content, nullptr, false);
    return answer;
}

WebDriverSession::WebDriverSession(pid_t driver_pid, int port, std::string session_id)
    : driver_pid_(driver_pid), port_(port), session_id_(std::move(session_id)) {}

// The moved-from object keeps no pid and no session id, so its destructor neither deletes the
// session nor kills the driver.
WebDriverSession::WebDriverSession(WebDriverSession&& other) noexcept
    : driver_pid_(other.driver_pid_), port_(other.port_), session_id_(std::move(other.session_id_)) {
    other.driver_pid_ = -1;
    other.session_id_.clear();
}

WebDriverSession::~WebDriverSession() {
    if (!session_id_.empty())
        (void)close();
    kill_and_reap(driver_pid_);
}

std::expected<WebDriverSession, std::string> WebDriverSession::start(
    const std::string& binary, const std::vector<std::string>& args,
    const std::map<std::string, std::string>& environment) {
    int port = free_loopback_port();
    // The environment object must outlive posix_spawn, because envp() points into it.
    const ChildEnvironment child_environment(environment);
    std::string port_arg = "--port=" + std::to_string(port);
    std::string host_arg = "--host=127.0.0.1";
    char* argv[] = {const_cast<char*>(DRIVER), port_arg.data(), host_arg.data(), nullptr};
    pid_t pid = -1;
    if (int error = posix_spawn(&pid, DRIVER, nullptr, nullptr, argv, child_environment.envp()); error != 0)
        return std::unexpected(std::string("cannot start WebKitWebDriver: ") + std::strerror(error));

    bool ready = false;
    // Up to 200 tries 25 ms apart: about five seconds plus the time each request takes.
    for (int i = 0; i < 200 && !ready; ++i) {
        auto status = http_json(port, "GET", "/status");
        ready = status && status->status == 200;
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!ready) {
        kill_and_reap(pid);
        return std::unexpected("WebKitWebDriver did not come up");
    }
    // "webkitgtk:browserOptions" tells the driver which binary to launch and with which arguments.
    Json capabilities = {
        {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
    auto answer = http_json(port, "POST", "/session", &capabilities);
    // On any failure the driver started above is stopped before returning, so no child process is
    // left behind.
    if (!answer || answer->status != 200 || !answer->body.contains("value") ||
        !answer->body["value"].contains("sessionId")) {
        kill_and_reap(pid);
        return std::unexpected("session did not start: " + (answer ? answer->body.dump() : answer.error()));
    }
    return WebDriverSession(pid, port, answer->body["value"]["sessionId"].get<std::string>());
}

std::expected<Json, std::string> WebDriverSession::command(const std::string& method, const std::string& path,
                                                           const Json* body) {
    auto answer = http_json(port_, method, "/session/" + session_id_ + path, body);
    if (!answer)
        return std::unexpected(answer.error());
    // An answer other than 200 becomes an error whose text is the JSON body the driver sent.
    if (answer->status != 200)
        return std::unexpected(answer->body.dump());
    return answer->body.value("value", Json());
}

std::expected<std::string, std::string> WebDriverSession::url() {
    auto value = command("GET", "/url", nullptr);
    if (!value)
        return std::unexpected(value.error());
    // A value that is not a string is answered as its JSON text rather than failing.
    return value->is_string() ? value->get<std::string>() : value->dump();
}

std::expected<Json, std::string> WebDriverSession::execute(const std::string& script, const Json& args) {
    Json body = {{"script", script}, {"args", args}};
    return command("POST", "/execute/sync", &body);
}

std::expected<Json, std::string> WebDriverSession::execute_async(const std::string& script, const Json& args) {
    Json body = {{"script", script}, {"args", args}};
    return command("POST", "/execute/async", &body);
}

std::expected<Json, std::string> WebDriverSession::wait_for(const std::string& script, int timeout_ms,
                                                            const Json& args) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::expected<Json, std::string> last;
    // The do-while runs the script at least once, even when `timeout_ms` is 0 or negative.
    do {
        last = execute(script, args);
        // Truthy mirrors JavaScript for the usual falsy values: null, false, 0 and "" all keep the
        // wait going. A failed command also keeps it going.
        if (last && !last->is_null() && *last != false && *last != 0 && *last != "")
            return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return last;
}

std::expected<void, std::string> WebDriverSession::close() {
    if (session_id_.empty())
        return {};
    auto answer = http_json(port_, "DELETE", "/session/" + session_id_);
    // The id is cleared even when the request fails, so a later `close` or the destructor does not
    // send DELETE again. Only transport errors are reported, not the HTTP status.
    session_id_.clear();
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

}  // namespace calyvex::e2e
