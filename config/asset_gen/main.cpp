// Turns the interface's build output into the C++ source of an asset table:
//   calyvex_asset_gen <build-output-folder> <output.cpp> <symbol>
// A missing build output is no failure: the table then holds a fallback main page, so that every build of the
// programs works before the interface was built.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/asset_gen/build_output.h"
#include "config/asset_gen/encode.h"
#include "config/asset_gen/perfect_hash.h"
#include "config/asset_gen/table_source.h"

namespace {

using namespace calyvex::config::asset_gen;

// Leaves an unchanged output untouched, so that a rebuild does not recompile the table.
bool write_if_changed(const std::filesystem::path& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == text)
            return true;
    }
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(text.data(), static_cast<std::streamsize>(text.size())))
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

int generate(const std::filesystem::path& root, const std::filesystem::path& output, const std::string& symbol) {
    std::vector<BuiltFile> files;
    if (!std::filesystem::exists(root / "index.html")) {
        std::fprintf(stderr,
                     "warning: %s holds no built interface (index.html is missing); the program will show a "
                     "fallback page. Run scripts/build to embed the interface.\n",
                     root.string().c_str());
        files.push_back(fallback_main_page());
    } else {
        auto read = read_build_output(root);
        if (!read) {
            std::fprintf(stderr, "error: %s\n", read.error().c_str());
            return 1;
        }
        files = std::move(*read);
    }

    std::vector<CompressedRow> rows;
    std::vector<std::string> keys, script_hashes;
    for (const BuiltFile& file : files) {
        auto stream = brotli_encode(file.bytes);
        if (!stream) {
            std::fprintf(stderr, "error: %s: %s\n", file.key.c_str(), stream.error().c_str());
            return 1;
        }
        rows.push_back(CompressedRow{file.key, std::move(*stream)});
        keys.push_back(file.key);
        if (file.key.ends_with(".js"))
            script_hashes.push_back(script_hash(file.bytes));
    }
    PerfectHash index = build_perfect_hash(keys);
    if (!write_if_changed(output, table_source(symbol, rows, index, script_hashes))) {
        std::fprintf(stderr, "error: cannot write %s\n", output.string().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <build-output-folder> <output.cpp> <symbol>\n", argv[0]);
        return 2;
    }
    try {
        return generate(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
