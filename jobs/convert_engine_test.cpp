// The shell's conversion commands against the real engine: both sides must agree on the pause file, the checkpoint
// path and the progress lines, which neither side's own tests can show.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <future>

#include "engine/pause_file.h"
#include "jobs/convert.h"
#include "jobs/resume_available.h"
#include "jobs/run_test_support.h"

namespace calyvex::jobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr int EVENTS = 3000;

std::string generated_calendar(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//jobs test//EN\r\n";
    for (int i = 0; i < EVENTS; ++i) {
        out << "BEGIN:VEVENT\r\nUID:event-" << i << "@test\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T"
            << (10 + i % 10) << "0000Z\r\nDTEND:20240102T" << (11 + i % 10) << "0000Z\r\nSUMMARY:Meeting " << i
            << "\r\nEND:VEVENT\r\n";
    }
    out << "END:VCALENDAR\r\n";
    return path.string();
}

class ConvertWithEngine : public RunFixture, public ::testing::Test {
  protected:
    ConvertWithEngine() {
        surroundings.engine_path = [] { return engine::backend_path_in(CALYVEX_BIN_DIR); };
        // The engine finds its checkpoint folder in its own environment, which it inherits from this process.
        ::setenv("APPDATA", folders.app_data().c_str(), 1);
    }
    ~ConvertWithEngine() override { ::unsetenv("APPDATA"); }
};

TEST_F(ConvertWithEngine, a_run_paused_at_its_start_holds_with_a_checkpoint_and_finishes_after_resume) {
    const std::string input = generated_calendar(scratch.path() / "team.ics");
    const fs::path output = scratch.path() / "out";

    // Shared with the listeners, which stay registered after the test: the main thread may still deliver an event
    // of the finished run to them once the test's own frame is gone.
    struct Heard {
        std::mutex mutex;
        std::condition_variable changed;
        std::string conversion_id;
        std::vector<std::string> messages;
    };
    const auto heard = std::make_shared<Heard>();
    // Paused from the listener, on the main thread, as soon as the run is announced: before the engine's first item.
    app().listen("convert-started", [heard, env = folders.env()](const json& payload) {
        std::lock_guard lock(heard->mutex);
        heard->conversion_id = payload["conversionId"];
        EXPECT_EQ(engine::pst_pause(heard->conversion_id, env), "Conversion paused");
    });
    app().listen("convert-progress", [heard](const json& payload) {
        std::lock_guard lock(heard->mutex);
        heard->messages.push_back(payload["message"]);
        heard->changed.notify_all();
    });
    auto run = std::async(std::launch::async, [&] {
        return pst_convert({input, "ICS", output.string(), "all", default_screen_options()}, main_window(),
                           surroundings);
    });

    {
        std::unique_lock lock(heard->mutex);
        ASSERT_TRUE(heard->changed.wait_for(lock, 20s, [&] {
            return std::find(heard->messages.begin(), heard->messages.end(), "Paused") != heard->messages.end();
        }));
    }
    EXPECT_EQ(run.wait_for(300ms), std::future_status::timeout);
    EXPECT_FALSE(fs::exists(output / "team.ics"));
    const auto checkpoint = pst_resume_available(input, folders.env());
    ASSERT_TRUE(checkpoint) << checkpoint.error();
    EXPECT_EQ(*checkpoint, (folders.app_data() / "Fennoway" / "checkpoints" / "team_checkpoint.json").string());

    EXPECT_EQ(engine::pst_resume(heard->conversion_id, folders.env()), "Conversion resumed");
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    const auto result = run.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["Success"], true) << result->dump();
    EXPECT_EQ((*result)["TotalConverted"], EVENTS);
    EXPECT_TRUE(fs::exists(output / "team.ics"));
    EXPECT_EQ(pst_resume_available(input, folders.env()), json(nullptr));
    std::lock_guard lock(heard->mutex);
    EXPECT_NE(std::find(heard->messages.begin(), heard->messages.end(), "Resumed"), heard->messages.end());
}

}  // namespace
}  // namespace calyvex::jobs
