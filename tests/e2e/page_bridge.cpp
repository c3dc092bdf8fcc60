/*
 * Starts the program in automation mode and calls into its page-side bridge object.
 * start_with_bridge launches a WebDriver session and waits until window.__CALYVEX_BRIDGE__ exists.
 * invoke_from_page then runs an async script that awaits the bridge's invoke and reports {ok,
 * value}, so use it only on a session start_with_bridge answered.
 */
#include "tests/e2e/page_bridge.h"

namespace calyvex::e2e {
namespace {

// undefined becomes null so a resolved call always yields a JSON value; a non-string rejection is
// turned into text, so value on failure is a string.
constexpr const char* INVOKE = R"JS(
  const [name, args, done] = arguments;
  window.__CALYVEX_BRIDGE__.invoke(name, args).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, value: typeof error === 'string' ? error : 'not a text: ' + String(error) }));
)JS";

}  // namespace

std::expected<WebDriverSession, std::string> start_with_bridge(const std::map<std::string, std::string>& environment,
                                                               const std::vector<std::string>& extra_args) {
    std::vector<std::string> args{"--automation"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    auto session = WebDriverSession::start(calyvex_binary(), args, environment);
    if (!session)
        return session;
    auto ready = session->wait_for("return !!window.__CALYVEX_BRIDGE__", 30000);
    if (!ready || *ready != true)
        return std::unexpected("the bridge never came up");
    return session;
}

Json invoke_from_page(WebDriverSession& session, const std::string& name, const Json& args) {
    auto answer = session.execute_async(INVOKE, Json::array({name, args}));
    // A driver failure is given the same {ok: false, value} shape as a rejection.
    if (!answer)
        return Json{{"ok", false}, {"value", answer.error()}};
    return *answer;
}

}  // namespace calyvex::e2e
