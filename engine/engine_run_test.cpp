/*
 * Checks that run_engine and follow_engine report a start failure and an output-collection failure
 * with the expected texts, and counts how often the follower is told of the exit. ROADS adapts
 * both functions to one signature so each test loops over them alike. engine_at builds
 * Surroundings whose engine_path answers a fixed path. The second test also replaces spawn with
 * one that caps output.
 */
#include "engine/engine_run.h"

#include <gtest/gtest.h>

#include "tests/fake-engine/fake_engine.h"

namespace calyvex::engine {
namespace {

// The two ways to run the engine, each answering the run's failure, if any, and how often the follower heard of
// the engine's exit.
struct Road {
    const char* name;
    std::function<std::expected<platform::FinishedRun, std::string>(EngineCommand, const Surroundings&, int& exits)>
        run;
};

const Road ROADS[] = {
    {"collected at once",
     [](EngineCommand command, const Surroundings& surroundings, int&) { return run_engine(command, surroundings); }},
    {"followed",
     [](EngineCommand command, const Surroundings& surroundings, int& exits) {
         // The followed road accepts every standard-error line by returning true, and counts exits
         // through the caller's reference so each case can check the count afterwards.
         return follow_engine(
             [&](const std::string&) { return command; },
             {.started = [](const platform::ChildProcess&) -> std::expected<platform::LineHandler, std::string> {
                  return [](std::string_view) { return true; };
              },
              .exited = [&] { ++exits; }},
             surroundings);
     }},
};

Surroundings engine_at(std::string path) {
    Surroundings surroundings;
    surroundings.engine_path = [path] { return std::expected<std::string, std::string>(path); };
    return surroundings;
}

TEST(EngineRun, an_engine_that_cannot_start_fails_the_run_with_the_system_description) {
    fake_engine::ScratchFolder folder;
    // Nothing is created at this path in the scratch folder, so the spawn fails with the system's
    // text and neither road gets as far as telling a follower anything.
    const Surroundings surroundings = engine_at(folder.file("calyvexEngine"));
    for (const Road& road : ROADS) {
        int exits = 0;
        auto run = road.run({{"explore", "a.ics"}}, surroundings, exits);
        ASSERT_FALSE(run.has_value()) << road.name;
        EXPECT_EQ(run.error(), "Failed to execute backend: No such file or directory") << road.name;
        EXPECT_EQ(exits, 0) << road.name;
    }
}

TEST(EngineRun, an_overlong_output_fails_a_collected_run_as_its_execution_and_a_followed_run_as_its_wait) {
    fake_engine::ScratchFolder folder;
    fake_engine::use_script(folder, "out " + std::string(64, 'x') + "\n");
    Surroundings surroundings = engine_at(fake_engine::path());
    // Copies each request and caps its output at 16 bytes, so the 65-byte line the script writes
    // makes collection fail only after the engine has started.
    surroundings.spawn = [](const platform::RunRequest& request) {
        platform::RunRequest bounded = request;
        bounded.max_output_bytes = 16;
        return platform::ChildProcess::spawn(bounded);
    };
    struct Case {
        const Road& road;
        std::string error;
        int exits;
    };
    // The follower hears of the exit after a failed wait too: a tracked run takes its entry out there.
    const Case cases[] = {
        {ROADS[0], "Failed to execute backend: Engine output is longer than 16 bytes", 0},
        {ROADS[1], "Failed to wait for backend: Engine output is longer than 16 bytes", 1},
    };
    // A collected run reports the failure with the execute prefix and no follower; a followed run
    // reports it from its wait, and its follower hears of the exit exactly once.
    for (const Case& c : cases) {
        int exits = 0;
        auto run = c.road.run({{"explore", "a.ics"}}, surroundings, exits);
        ASSERT_FALSE(run.has_value()) << c.road.name;
        EXPECT_EQ(run.error(), c.error) << c.road.name;
        EXPECT_EQ(exits, c.exits) << c.road.name;
    }
}

}  // namespace
}  // namespace calyvex::engine
