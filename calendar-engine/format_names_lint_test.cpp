// scripts/lint keeps a format's knowledge in the writers and the includes in the folder order: each case plants one
// file in a copy of the parts of the repository that lint reads and runs lint there.

#include <gtest/gtest.h>

#include <filesystem>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

constexpr std::string_view FORMAT_OFFENCE = "lint: ask the format table";

// The lint's output for a tree that holds the repository's lint, folder order and format style, and one planted file.
std::string lint_with(const std::string& planted_file, const std::string& line) {
    ScratchFolder tree;
    const fs::path source(CALYVEX_SOURCE_DIR);
    fs::create_directories(tree.path() / "scripts");
    fs::create_directories(tree.path() / "calendar-engine" / "writers");
    for (const char* kept : {"scripts/lint", "scripts/node-path.sh", "CMakeLists.txt", ".clang-format",
                             "calendar-engine/CMakeLists.txt", "calendar-engine/writers/CMakeLists.txt"}) {
        fs::copy_file(source / kept, tree.path() / kept);
    }
    fs::create_directories((tree.path() / planted_file).parent_path());
    ScratchFolder::write_at(tree.path() / planted_file, line + "\n");
    const auto run = testing::run_program("/bin/bash", {(tree.path() / "scripts" / "lint").string()});
    return run.out + run.err;
}

TEST(FormatNamesLint, fails_on_a_format_named_outside_the_writers) {
    struct Case {
        std::string planted_file;
        std::string line;
        bool offends;
    };
    const Case cases[] = {
        {"calendar-engine/commands/planted.cpp", "bool pdf(std::string_view f) { return f == \"pdf\"; }", true},
        {"calendar-engine/pipeline/planted.cpp", "const char* FORMAT = \"PDF\";", true},
        {"calendar-engine/pipeline/planted.cpp", "const char* FLAG = \"--create-single-pdf-per-folder\";", true},
        {"calendar-engine/commands/planted.cpp", "const char* SUFFIX = \".pst\";", true},
        {"calendar-engine/planted.h", "const char* FORMAT = \"EMLX\";", true},
        // The writers own the formats; the media types of attachments and the tests' choice of readers are not
        // the engine naming a format.
        {"calendar-engine/writers/planted.cpp", "const char* FLAG = \"--create-single-pdf-per-folder\";", false},
        {"calendar-engine/planted.cpp", "const char* TYPES[] = {\"pdf\", \"application/pdf\", \"text/html\"};", false},
        {"calendar-engine/commands/planted_test.cpp", "const char* FORMAT = \"PDF\";", false},
        {"calendar-engine/commands/planted.cpp", "const char* FLAG = \"--split-by-folder\";", false},
    };
    for (const auto& c : cases) {
        const std::string output = lint_with(c.planted_file, c.line);
        EXPECT_EQ(output.find(FORMAT_OFFENCE) != std::string::npos, c.offends)
            << c.planted_file << ": " << c.line << "\n"
            << output;
    }
}

TEST(FolderOrderLint, fails_on_an_include_against_the_folder_order) {
    struct Case {
        std::string planted_file;
        std::string line;
        bool offends;
    };
    const Case cases[] = {
        {"calendar-engine/reader/planted.cpp", "#include \"calendar-engine/writers/format_writer.h\"", true},
        {"calendar-engine/writers/text/planted.cpp", "#include \"calendar-engine/writers/pst/ndb_types.h\"", true},
        {"calendar-engine/writers/planted.cpp", "#include \"calendar-engine/pipeline/run_options.h\"", true},
        {"calendar-engine/writers/planted.cpp", "#include \"calendar-engine/reader/item_reader.h\"", false},
        {"calendar-engine/writers/pst/planted.cpp", "#include \"calendar-engine/writers/text/naming.h\"", false},
        {"calendar-engine/reader/planted.cpp", "#include \"calendar-engine/text.h\"", false},
    };
    for (const auto& c : cases) {
        const std::string output = lint_with(c.planted_file, c.line);
        EXPECT_EQ(output.find("go against the folder order") != std::string::npos, c.offends)
            << c.planted_file << ": " << c.line << "\n"
            << output;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
