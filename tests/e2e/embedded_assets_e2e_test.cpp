#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

// A copy of the program in a folder of its own, beside a data folder: what it shows can only come from inside
// the program, never from the interface's build output in the source tree.
class LoneProgram {
  public:
    LoneProgram() : folders_("assets") {
        fs::create_directories(folders_.root() / "bin");
        fs::copy_file(calyvex_binary(), binary());
        fs::path engine = fs::path(calyvex_binary()).parent_path() / "calyvexEngine";
        if (fs::exists(engine))
            fs::copy_file(engine, folders_.root() / "bin" / "calyvexEngine");
    }
    std::string binary() const { return (folders_.root() / "bin" / "calyvex").string(); }
    std::map<std::string, std::string> environment() const { return folders_.environment(); }

  private:
    PrivateFolders folders_;
};

// Fetches a path of our own origin from the page; answers [status, body length, body start]. (Custom-scheme
// responses carry no HTTP headers to read back; the module script and the stylesheet only apply when their
// content types are right, which the checks on the page itself show.)
constexpr const char* FETCH_SCRIPT = R"JS(
  const done = arguments[arguments.length - 1];
  fetch(arguments[0]).then(async (r) => {
    const body = new Uint8Array(await r.arrayBuffer());
    done([r.status, body.length, new TextDecoder().decode(body.slice(0, 2048))]);
  }, (e) => done(['failed', String(e)]));
)JS";

TEST(EmbeddedAssetsE2e, the_main_page_runs_its_module_script_and_every_asset_comes_from_the_table) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    LoneProgram program;
    auto session = WebDriverSession::start(program.binary(), {"--automation"}, program.environment());
    ASSERT_TRUE(session.has_value()) << session.error();

    auto script = session->wait_for("return document.querySelector('script[type=module]')?.src || ''", 30000);
    ASSERT_TRUE(script.has_value()) << script.error();
    if (script->get<std::string>().empty())
        GTEST_SKIP() << "the program was built before the interface";
    EXPECT_TRUE(script->get<std::string>().starts_with("calyvex://localhost/assets/main-")) << *script;
    auto loaded = session->wait_for("return document.body.dataset.loaded === 'true'", 30000);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, true) << "the module script did not run";
    auto styled = session->execute("return getComputedStyle(document.documentElement).fontFamily");
    ASSERT_TRUE(styled.has_value()) << styled.error();
    EXPECT_TRUE(styled->get<std::string>().starts_with("Poppins")) << *styled << ": the stylesheet did not apply";

    struct Expected {
        const char* path;
        const char* start;
    };
    const Expected cases[] = {
        {"/splashscreen.html", "class=\"splash-image\""},
        {"/splashscreen", "class=\"splash-image\""},
        {"/splash.svg", "<svg"},
        {"/logo.png", "PNG"},
        {"/icon/open%2Dfolder.svg", "<svg"},
        {"/icon/missing.svg", "<div id=\"root\">"},
    };
    for (const Expected& c : cases) {
        auto answer = session->execute_async(FETCH_SCRIPT, Json::array({c.path}));
        ASSERT_TRUE(answer.has_value()) << c.path << ": " << answer.error();
        ASSERT_EQ((*answer)[0], 200) << c.path << ": " << *answer;
        EXPECT_NE((*answer)[2].get<std::string>().find(c.start), std::string::npos) << c.path << ": " << *answer;
    }
    EXPECT_TRUE(session->close().has_value());
}

TEST(EmbeddedAssetsE2e, local_storage_of_our_origin_survives_a_restart) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    LoneProgram program;
    {
        auto first = WebDriverSession::start(program.binary(), {"--automation"}, program.environment());
        ASSERT_TRUE(first.has_value()) << first.error();
        ASSERT_TRUE(first->execute("localStorage.setItem('calyvex-e2e', 'kept'); return true").has_value());
        EXPECT_TRUE(first->close().has_value());
    }
    auto second = WebDriverSession::start(program.binary(), {"--automation"}, program.environment());
    ASSERT_TRUE(second.has_value()) << second.error();
    auto kept = second->execute("return localStorage.getItem('calyvex-e2e')");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(*kept, "kept");
    EXPECT_TRUE(second->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
