#pragma once

#include <sys/types.h>

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A small WebDriver client for end-to-end tests: starts Debian's WebKitWebDriver on a free loopback port and drives
// the real program through one session, plain HTTP, one command in flight.
namespace calyvex::e2e {

using Json = nlohmann::json;

// Where the program under test lies.
std::string calyvex_binary();
// True when a display is there to open windows on.
bool have_display();

// One HTTP exchange with a loopback server; answers the status and the parsed JSON body.
struct HttpAnswer {
    int status = 0;
    Json body;
};
std::expected<HttpAnswer, std::string> http_json(int port, const std::string& method, const std::string& path,
                                                 const Json* body = nullptr);

class WebDriverSession {
  public:
    // Starts the driver and a session on `binary` with `args`; `environment` is added to the driver's (and so the
    // program's) environment.
    static std::expected<WebDriverSession, std::string> start(const std::string& binary,
                                                              const std::vector<std::string>& args,
                                                              const std::map<std::string, std::string>& environment);
    WebDriverSession(WebDriverSession&& other) noexcept;
    WebDriverSession& operator=(WebDriverSession&&) = delete;
    ~WebDriverSession();

    std::expected<std::string, std::string> url();
    // Runs `script` (a function body) in the page and answers its return value.
    std::expected<Json, std::string> execute(const std::string& script, const Json& args = Json::array());
    // Runs `script` with a callback as its last argument and answers what it was called with.
    std::expected<Json, std::string> execute_async(const std::string& script, const Json& args = Json::array());
    // Waits up to `timeout_ms` for `script` (run with `args`) to return a truthy value; answers the last value.
    std::expected<Json, std::string> wait_for(const std::string& script, int timeout_ms,
                                              const Json& args = Json::array());
    // Ends the session; the program closes with it.
    std::expected<void, std::string> close();

    pid_t driver_pid() const { return driver_pid_; }

  private:
    WebDriverSession(pid_t driver_pid, int port, std::string session_id);
    std::expected<Json, std::string> command(const std::string& method, const std::string& path, const Json* body);

    pid_t driver_pid_ = -1;
    int port_ = 0;
    std::string session_id_;
};

}  // namespace calyvex::e2e
