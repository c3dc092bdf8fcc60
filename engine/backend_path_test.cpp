/*
 * Tests the engine lookup. Beside the test program it finds the fake engine. In a scratch folder
 * it fails until the engine file is copied in, then finds it and runs it.
 */
#include "engine/backend_path.h"

#include <gtest/gtest.h>

#include "engine/engine_run.h"
#include "engine/run_result.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::engine {
namespace {

TEST(BackendPath, finds_the_engine_beside_the_running_program) {
    auto path = backend_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, fake_engine::path());
}

TEST(BackendPath, missing_engine_fails_with_its_full_path_and_works_again_once_it_is_back) {
    fake_engine::ScratchFolder folder;
    fake_engine::use_script(folder, "out {\"Folders\":[]}\n");
    const std::string expected_path = (folder.path() / "calyvexEngine").string();

    // No engine file is in the scratch folder yet, so the error names the full expected path.
    auto missing = backend_path_in(folder.path());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "CalyvexEngine not found at " + expected_path);

    std::filesystem::copy_file(fake_engine::path(), expected_path);
    // The same call now succeeds; nothing from the failed lookup is kept.
    auto found = backend_path_in(folder.path());
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(*found, expected_path);
    Surroundings surroundings;
    // The run is pointed at the copied engine, and its answer must match the JSON given to
    // use_script above.
    surroundings.engine_path = [&] { return found; };
    auto run = run_engine({{"explore", "a.ics"}}, surroundings);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run_result(*run), nlohmann::json({{"Folders", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace calyvex::engine
