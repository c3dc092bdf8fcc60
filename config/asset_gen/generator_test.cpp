/*
 * Tests the asset generator in two ways. read_build_output is called directly on a temporary
 * folder. The generator program is run through the shell against a present and an absent build
 * output, and the test checks its exit status, its standard error and text in the source it
 * writes. TempFolder makes a unique folder under /tmp and removes it with its contents on
 * destruction, so each test starts empty.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/asset_gen/build_output.h"

namespace calyvex::config::asset_gen {
namespace {

namespace fs = std::filesystem;

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/calyvex-asset-gen.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    void write(const std::string& relative, const std::string& text) const {
        // Creates any missing parent folders first, so nested paths such as "icon/b.svg" can be
        // written in one call.
        fs::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative, std::ios::binary) << text;
    }

  private:
    fs::path path_;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the generator; answers its exit status, with its standard error in `errors`.
int run_generator(const fs::path& folder, const fs::path& output, std::string& errors) {
    fs::path log = output;
    log += ".err";
    // Paths are single-quoted for the shell. Standard error goes to the output path plus ".err",
    // which is read back below, and TEST_ASSETS is the symbol the generated source must define.
    std::string command = std::string(CALYVEX_ASSET_GEN) + " '" + folder.string() + "' '" + output.string() +
                          "' TEST_ASSETS 2>'" + log.string() + "'";
    int status = std::system(command.c_str());
    errors = read_text(log);
    // A generator ended by a signal rather than an exit yields -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AssetGenerator, reads_every_file_of_the_build_output_under_sorted_keys) {
    TempFolder dist;
    dist.write("index.html", "<p>main</p>");
    dist.write("icon/b.svg", "<svg/>");
    dist.write("assets/main-x.js", "run()");
    auto files = read_build_output(dist.path());
    ASSERT_TRUE(files.has_value()) << files.error();
    std::vector<std::string> keys;
    for (const BuiltFile& f : *files)
        keys.push_back(f.key);
    // As byte strings, "/assets" sorts before "/icon" and "/icon" before "/index.html" ('a' < 'i',
    // then 'c' < 'n'). So the third entry is index.html.
    EXPECT_EQ(keys, (std::vector<std::string>{"/assets/main-x.js", "/icon/b.svg", "/index.html"}));
    EXPECT_EQ(std::string((*files)[2].bytes.begin(), (*files)[2].bytes.end()), "<p>main</p>");
}

TEST(AssetGenerator, a_missing_build_output_gives_a_fallback_table_and_a_warning_not_a_failure) {
    TempFolder work;
    std::string errors;
    fs::path output = work.path() / "table.cpp";
    // The "no-dist" folder is never created, so the generator must take its fallback path: exit 0,
    // warn on standard error, and still write a table holding "/index.html".
    ASSERT_EQ(run_generator(work.path() / "no-dist", output, errors), 0) << errors;
    EXPECT_NE(errors.find("warning:"), std::string::npos) << errors;
    std::string source = read_text(output);
    EXPECT_NE(source.find("{\"/index.html\", ROW_0}"), std::string::npos) << source.substr(0, 400);
    EXPECT_NE(source.find("const AssetTableData TEST_ASSETS{"), std::string::npos);
}

TEST(AssetGenerator, a_build_output_with_scripts_lists_their_hashes_in_the_table) {
    TempFolder work;
    work.write("dist/index.html", "<p>main</p>");
    work.write("dist/assets/main-x.js", "run()");
    std::string errors;
    fs::path output = work.path() / "table.cpp";
    ASSERT_EQ(run_generator(work.path() / "dist", output, errors), 0) << errors;
    // An empty standard error shows that no warning is printed when index.html is present.
    EXPECT_EQ(errors, "");
    std::string source = read_text(output);
    // Quotes are written as octal escapes in the generated literal.
    EXPECT_NE(source.find("SCRIPT_HASHES[] = {\n    \"\\047sha256-"), std::string::npos) << source;
    EXPECT_NE(source.find("\"/assets/main-x.js\""), std::string::npos);
}

}  // namespace
}  // namespace calyvex::config::asset_gen
