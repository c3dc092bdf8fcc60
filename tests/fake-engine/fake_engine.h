#pragma once

// For the shell's tests: where the fake engine lies and how to tell it what to do (directives: README.md here).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace calyvex::fake_engine {

// The fake engine beside the test programs, where the shell's engine lookup finds it.
inline std::string path() {
    return std::string(CALYVEX_TEST_BIN_DIR) + "/calyvexEngine";
}

// A fresh folder for one test, removed with everything in it when the test ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "calyvex-test-XXXXXX").string();
        path_ = ::mkdtemp(name.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Writes the script into the folder and points every engine started from now on at it.
inline void use_script(const ScratchFolder& folder, const std::string& script) {
    const std::string script_path = folder.file("engine-script");
    std::ofstream(script_path, std::ios::binary) << script;
    ::setenv("CALYVEX_FAKE_ENGINE_SCRIPT", script_path.c_str(), 1);
}

// A file's bytes, empty when it is missing.
inline std::string read_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace calyvex::fake_engine
