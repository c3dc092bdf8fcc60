/*
 * Tests the asset server against the fixture asset table and, at the end, against the embedded
 * table served through a built application on the headless window system. The table-driven test
 * checks key, content type and bytes for each request. It reads the expected bytes back from the
 * fixture table by key. The remaining tests cover percent decoding, the content-type fallbacks,
 * the 404 response and the window system's asset request path.
 */
#include "framework/window_system/asset_server.h"

#include <gtest/gtest.h>

#include "config/asset_gen/fixture_assets.h"
#include "framework/app.h"
#include "framework/window_system/headless_window_system.h"

namespace calyvex::framework {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A missing key yields the text "<absent>", so an expected key that is not in the fixture fails
// the comparison instead of matching empty bytes.
std::string fixture_file(std::string_view key) {
    std::optional<std::vector<std::uint8_t>> bytes = config::AssetTable(config::FIXTURE_ASSETS).get(key);
    return bytes ? text_of(*bytes) : std::string("<absent>");
}

TEST(AssetServer, resolves_request_paths_to_keys_and_content_types) {
    struct Case {
        const char* request;
        const char* key;
        const char* type;
    };
    // Rows cover slash trimming, the ".html" and "/index.html" retries, escapes in both letter
    // cases and a signature beating the ".dat" suffix. Case differences, an undecodable "%FF%FE",
    // a stray trailing percent and a dot-dot segment all land on "/index.html", typed text/html
    // unless the request ends in ".svg".
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"splashscreen.html", "/splashscreen.html", "text/html"},
        {"splashscreen", "/splashscreen.html", "text/html"},
        {"/splashscreen", "/splashscreen.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        {"/assets/main-fixture.js", "/assets/main-fixture.js", "text/javascript"},
        {"/assets/main-fixture.js/", "/assets/main-fixture.js", "text/javascript"},
        {"/assets/main-fixture.css", "/assets/main-fixture.css", "text/css"},
        {"/icon/open-folder.svg", "/icon/open-folder.svg", "image/svg+xml"},
        {"/icon/open%2Dfolder.svg", "/icon/open-folder.svg", "image/svg+xml"},
        {"/icon/open%2dfolder%2esvg", "/icon/open-folder.svg", "image/svg+xml"},
        {"/logo.png", "/logo.png", "image/png"},
        // The signature decides before any name.
        {"/assets/badge.dat", "/assets/badge.dat", "image/png"},
        // Unknown paths get the main page, typed by what was asked for.
        {"/icon/missing.svg", "/index.html", "image/svg+xml"},
        {"/no/such/page", "/index.html", "text/html"},
        {"/Index.html", "/index.html", "text/html"},
        {"/LOGO.PNG", "/index.html", "text/html"},
        {"/%FF%FE", "/index.html", "text/html"},
        {"/100%", "/index.html", "text/html"},
        {"/../index.html", "/index.html", "text/html"},
    };
    config::AssetTable table(config::FIXTURE_ASSETS);
    for (const Case& c : cases) {
        Result<ServedAsset> served = resolve_asset(table, c.request);
        // ASSERT stops at the first unresolved request, because the checks after it dereference
        // the result.
        ASSERT_TRUE(served.has_value()) << c.request;
        EXPECT_EQ(served->key, c.key) << c.request;
        EXPECT_EQ(served->content_type, c.type) << c.request;
        // Comparing with the bytes fetched by the expected key shows the body really came from
        // that key.
        EXPECT_EQ(text_of(served->bytes), fixture_file(c.key)) << c.request;
    }
}

TEST(AssetServer, percent_decoding_keeps_stray_percent_signs_and_replaces_invalid_utf8) {
    EXPECT_EQ(percent_decode("open%2Dfolder"), "open-folder");
    // The final "%2" lacks a second digit, and "%zz%" has no hex digits and a bare trailing
    // percent, so both stay literal.
    EXPECT_EQ(percent_decode("a%20b%2"), "a b%2");
    EXPECT_EQ(percent_decode("%zz%"), "%zz%");
    EXPECT_EQ(percent_decode("caf%C3%A9"), "caf\xC3\xA9");
    // A lone 0xFF byte is not UTF-8 and becomes the three-byte replacement character before the
    // "x".
    EXPECT_EQ(percent_decode("%FFx"), "\xEF\xBF\xBDx");
}

TEST(AssetServer, content_type_falls_back_to_the_served_key_and_then_to_bytes) {
    std::vector<std::uint8_t> text = {'h', 'i'};
    // Two plain bytes match no signature: "splashscreen" has no suffix, so the served key's
    // ".html" decides; in "v1.2/readme" the dot sits in a directory, so the key "/index.html"
    // decides.
    EXPECT_EQ(asset_content_type(text, "splashscreen", "/splashscreen.html"), "text/html");
    EXPECT_EQ(asset_content_type(text, "fonts/a.woff2", "/fonts/a.woff2"), "font/woff2");
    EXPECT_EQ(asset_content_type(text, "v1.2/readme", "/index.html"), "text/html");
    // No signature and no suffix on either path leaves the final default.
    EXPECT_EQ(asset_content_type(text, "blob", "/blob"), "application/octet-stream");
}

TEST(AssetServer, answers_404_with_the_failure_text_when_even_the_main_page_is_absent) {
    std::vector<config::AssetEntry> rows(config::FIXTURE_ASSETS.rows.begin(), config::FIXTURE_ASSETS.rows.end());
    // Only the main page's row is blanked, so other keys still resolve while the last fallback is
    // gone.
    for (config::AssetEntry& row : rows)
        if (row.key == "/index.html")
            row.data = {};  // an empty stream does not decode
    config::AssetTableData data = config::FIXTURE_ASSETS;
    data.rows = rows;
    config::AssetTable table(data);

    EXPECT_EQ(resolve_asset(table, "/splashscreen").value().key, "/splashscreen.html");
    // The escape is decoded before the failure text is built, so the body reads "nothing here".
    AssetResponse missing = serve_asset_request(table, "/nothing%20here");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(text_of(missing.body), "asset not found: nothing here");
    // A fresh, unmodified fixture table checks the success side: status 200 and the main page
    // bytes.
    AssetResponse root = serve_asset_request(config::AssetTable(config::FIXTURE_ASSETS), "/");
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(text_of(root.body), fixture_file("/index.html"));
}

TEST(AssetServer, the_application_serves_its_own_scheme_from_the_embedded_table) {
    auto window_system = std::make_unique<HeadlessWindowSystem>();
    HeadlessWindowSystem* headless = window_system.get();
    // request_asset goes through the events object that init stores, so this build must have
    // initialised the headless system.
    Result<App> app = AppBuilder().build(config::AppContext{}, std::move(window_system));
    ASSERT_TRUE(app.has_value()) << app.error();

    config::AssetTable embedded;
    AssetResponse page = headless->request_asset("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html");
    EXPECT_EQ(page.body, embedded.get("/index.html").value());
    // Every script of the built interface is served as a module script would need it.
    for (const config::AssetEntry& row : embedded.entries()) {
        // Only keys ending in ".js" are checked; each must come back typed text/javascript with
        // bytes identical to the table's.
        if (!row.key.ends_with(".js"))
            continue;
        AssetResponse script = headless->request_asset(std::string(row.key));
        EXPECT_EQ(script.content_type, "text/javascript") << row.key;
        EXPECT_EQ(script.body, embedded.get(row.key).value()) << row.key;
    }
}

}  // namespace
}  // namespace calyvex::framework
