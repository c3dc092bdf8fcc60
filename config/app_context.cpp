/*
 * Assembles the read-only application context from compiled-in constants: the shell settings with
 * two window specs, the identity, the window icon and the command access table. Two constants are
 * validated as they are copied in: the development address by a prefix check and the version by
 * parse_semantic_version. Either failure throws std::runtime_error. parse_semantic_version also
 * stands alone as a parser that writes its result only on success.
 */
#include "config/app_context.h"

#include <stdexcept>

namespace calyvex::config {
namespace {

constexpr const char* PRODUCT_NAME = "NorvaneSoft Calyvex";
constexpr const char* VERSION = "1.1.0";
constexpr const char* IDENTIFIER = "com.norvanesoft.calyvex";
constexpr const char* DEV_URL = "http://localhost:1430/";

// The splash is shown at once, frameless, on top and outside the taskbar. The main window below
// starts hidden and keeps its shadow.
WindowSpec splash_window() {
    WindowSpec w;
    w.label = SPLASH_WINDOW_LABEL;
    w.page = "splashscreen.html";
    w.title = PRODUCT_NAME;
    w.width = 460;
    w.height = 250;
    w.center = true;
    w.resizable = false;
    w.transparent = true;
    w.visible = true;
    w.decorations = false;
    w.always_on_top = true;
    w.skip_taskbar = true;
    w.shadow = false;
    return w;
}

WindowSpec main_window() {
    WindowSpec w;
    w.label = MAIN_WINDOW_LABEL;
    w.page = "/";
    w.title = PRODUCT_NAME;
    w.width = 1000;
    w.height = 600;
    w.center = true;
    w.resizable = false;
    w.transparent = true;
    w.visible = false;
    w.decorations = false;
    w.always_on_top = false;
    w.skip_taskbar = false;
    w.shadow = true;
    return w;
}

// Accepts only "http://" or "https://" followed by a host; enough to catch a mistyped constant.
bool looks_like_url(const std::string& text) {
    for (const char* scheme : {"http://", "https://"}) {
        std::string prefix = scheme;
        if (text.starts_with(prefix) && text.size() > prefix.size())
            return true;
    }
    return false;
}

}  // namespace

bool parse_semantic_version(const std::string& text, SemanticVersion& out) {
    SemanticVersion v;
    std::size_t at = 0;
    // Reads one run of digits into field. It rejects an empty run, a leading zero in a run longer
    // than one digit ("01"), and any run over 18 digits, which keeps std::stoull within 64 bits.
    auto number = [&](std::uint64_t& field) {
        std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == start || (at - start > 1 && text[start] == '0') || at - start > 18)
            return false;
        field = std::stoull(text.substr(start, at - start));
        return true;
    };
    // Consumes one character even when it is not a dot. That does no harm, because a false result
    // ends the parse.
    auto dot = [&] { return at < text.size() && text[at++] == '.'; };
    if (!number(v.major) || !dot() || !number(v.minor) || !dot() || !number(v.patch))
        return false;
    // For "10.0.3-beta.1+42", at points at '-' and end at '+', so pre_release is "beta.1" and at
    // moves to the '+'. Without a '+', the rest of the text is taken.
    if (at < text.size() && text[at] == '-') {
        std::size_t end = text.find('+', at);
        v.pre_release = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (v.pre_release.empty())
            return false;
        at = end == std::string::npos ? text.size() : end;
    }
    // Continuing the example, build becomes "42". A "-" or "+" with nothing after it fails on the
    // empty check.
    if (at < text.size() && text[at] == '+') {
        v.build = text.substr(at + 1);
        if (v.build.empty())
            return false;
        at = text.size();
    }
    if (at != text.size())
        return false;
    // out is assigned only here, so on failure the caller's value is unchanged.
    out = v;
    return true;
}

AppContext build_app_context() {
    AppContext ctx;
    ShellConfig& c = ctx.config;
    c.product_name = PRODUCT_NAME;
    c.version = VERSION;
    c.identifier = IDENTIFIER;
    c.windows = {splash_window(), main_window()};
    if (!looks_like_url(DEV_URL))
        throw std::runtime_error("invalid development URL");
    c.dev_url = DEV_URL;
    c.frontend_dist = "../dist";
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
    // The deep-link module's settings are kept as raw JSON under the module's name.
    c.plugins["deep-link"] = nlohmann::json{{"schemes", nlohmann::json::array({"norvanesoft"})}};

    ctx.identity.name = PRODUCT_NAME;
    if (!parse_semantic_version(VERSION, ctx.identity.version))
        throw std::runtime_error("invalid version");
    ctx.identity.authors = MAKER_COMPANY_NAME;
    ctx.identity.description = PRODUCT_NAME;
    ctx.identity.package_name = "NorvaneSoft-Calyvex";

    ctx.window_icon = product_window_icon();
    ctx.access = build_command_access_table();
    return ctx;
}

}  // namespace calyvex::config
