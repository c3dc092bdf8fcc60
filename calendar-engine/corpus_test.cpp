// The engine on every real calendar of the shared corpus, checked against an independent count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "calendar-engine/base64.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;
using testing::run_program;

// A non-empty CALYVEX_SHARED_DIR overrides the default folder beside the source tree; an empty
// value falls back to that default.
std::filesystem::path shared_dir() {
    if (const char* shared = std::getenv("CALYVEX_SHARED_DIR"); shared != nullptr && *shared != '\0') {
        return shared;
    }
    return std::filesystem::path(CALYVEX_SOURCE_DIR) / ".." / "shared";
}

// Only regular files ending in .ics are collected. They are sorted so the independent counter gets
// them in the same order in which its answers are read back below.
std::vector<std::string> corpus_files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shared_dir() / "corpus")) {
        if (entry.is_regular_file() && entry.path().extension() == ".ics") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Corpus : public ::testing::Test {
  protected:
    // Every run has APPDATA pointed into this test's scratch folder, so the engine's log files
    // land there.
    testing::ChildRun engine(const std::vector<std::string>& arguments) {
        return run_program(testing::engine_path(), arguments,
                           {.extra_env = {"APPDATA=" + (scratch_.path() / "appdata").string()}});
    }
    testing::ScratchFolder scratch_;
};

// The item records of an extract run, from its ITEM lines.
std::vector<json> item_lines(const std::string& err) {
    // Parses the JSON after the 5-byte "ITEM:" prefix; PROGRESS and other lines are skipped.
    std::vector<json> items;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("ITEM:")) {
            items.push_back(json::parse(line.substr(5)));
        }
    }
    return items;
}

TEST_F(Corpus, every_file_is_counted_alike_by_explore_extract_and_an_independent_reader) {
    const auto files = corpus_files();
    // Fewer than 20 files means the corpus was not found where shared_dir points, and the loop
    // below would check almost nothing.
    ASSERT_GE(files.size(), 20u) << "corpus not found under " << shared_dir();

    std::vector<std::string> python{std::string(CALYVEX_SOURCE_DIR) + "/calendar-engine/testdata/independent_count.py"};
    // The script path comes first, then every corpus file as one argument each, in sorted order.
    python.insert(python.end(), files.begin(), files.end());
    // Debian's own interpreter: another python3 earlier in PATH cannot import Debian's icalendar module.
    const auto counted = run_program("/usr/bin/python3", python);
    ASSERT_EQ(counted.exit_code, 0) << counted.err;
    std::istringstream independent(counted.out);

    for (const auto& file : files) {
        SCOPED_TRACE(file);
        int expected = -1;
        std::string method;
        // The counter's output is read as one count and one method word per file, in the same
        // sorted order as the loop.
        independent >> expected >> method;

        const auto explore = engine({"explore", file});
        ASSERT_EQ(explore.exit_code, 0) << explore.out;
        const json folders = json::parse(explore.out)["Folders"];
        ASSERT_EQ(folders.size(), 1u);
        const int content_count = folders[0]["ContentCount"];
        EXPECT_EQ(content_count, expected) << "independent count by " << method;

        // Extract runs twice on the same file so that item ids can be checked as stable between
        // runs, as well as unique within one run.
        const auto first = engine({"extract", file, "0"});
        const auto second = engine({"extract", file, "0"});
        ASSERT_EQ(first.exit_code, 0) << first.out;
        const auto items = item_lines(first.err);
        EXPECT_EQ(static_cast<int>(items.size()), content_count);
        EXPECT_EQ(json::parse(first.out)["TotalMessages"], content_count);

        std::set<std::string> ids;
        const auto again = item_lines(second.err);
        ASSERT_EQ(again.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]["Id"], again[i]["Id"]) << "item " << i;
            ids.insert(items[i]["Id"].get<std::string>());
        }
        // Inserting into a set collapses repeats, so a smaller set means two items shared an id.
        EXPECT_EQ(ids.size(), items.size()) << "ids repeat within the file";
    }
}

TEST_F(Corpus, the_inline_attachment_comes_back_as_the_bytes_the_file_holds) {
    const std::string file =
        (shared_dir() / "corpus" / "python-icalendar" / "issue_1549_binary_attachment.ics").string();
    const auto extracted = engine({"extract", file, "0"});
    const auto items = item_lines(extracted.err);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0]["Attachments"].size(), 1u);
    const std::string id = items[0]["Id"];

    const auto result = engine({"extract-attachment", file, id, "0"});
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const json content = json::parse(result.out);
    EXPECT_EQ(content["MediaType"], "image/png");
    const auto bytes = decode_base64(content["Content"].get<std::string>());
    ASSERT_TRUE(bytes.has_value());
    // The decoded length must match both the Size in this answer and the Size listed by extract.
    EXPECT_EQ(content["Size"], bytes->size());
    EXPECT_EQ(items[0]["Attachments"][0]["Size"], bytes->size());

    // The second reader decodes the same ATTACH value and prints its bytes as lower-case hex. The
    // loop below formats the engine's bytes the same way, and the print's trailing LF is added
    // before comparing.
    const auto expected =
        run_program("/usr/bin/python3", {"-c",
                                         "import sys, icalendar, base64\n"
                                         "c = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                                         "print(base64.b64decode(str(c.walk('VEVENT')[0]['ATTACH'])).hex())",
                                         file});
    ASSERT_EQ(expected.exit_code, 0) << expected.err;
    std::string hex;
    for (const unsigned char c : *bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    EXPECT_EQ(hex + "\n", expected.out);
    EXPECT_TRUE(bytes->starts_with("\x89PNG"));
}

}  // namespace
}  // namespace calyvex::calendar_engine
