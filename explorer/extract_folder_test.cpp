/*
 * Tests `pst_extract_folder` on a headless application whose listeners record every extraction
 * event in arrival order under a mutex, with the fake engine scripted per test. Checks read events
 * through `delivered()`, which drains the main thread first. They flatten batches into one entry
 * per item, so results do not depend on how items were grouped. Cases cover line parsing, the
 * lifetime of the active-process entry, an unreadable line, large output, leaving streamed
 * Messages out of the answer, failures and cancels, and two runs at once.
 */
#include "explorer/extract_folder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "framework/headless_harness.h"
#include "state/active_processes.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::explorer {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// One recorded event: its name and payload as the listener received them.
struct Event {
    std::string name;
    json payload;
};

// The application on the headless window system, with every event of a folder extraction recorded in arrival order.
class ExtractFolderTest : public testing::Test {
  protected:
    ExtractFolderTest() : harness_(framework::AppBuilder(), config::build_app_context()) {
        // One listener per event name. It appends under the lock, calls on_event_ if set, then
        // wakes any waiter in wait_for_event.
        for (const char* name : {"extract-started", "extract-progress", "extract-items"}) {
            harness_.app().listen(name, [this, name](const json& payload) {
                std::lock_guard lock(mutex_);
                events_.push_back({name, payload});
                if (on_event_)
                    on_event_(events_.back());
                changed_.notify_all();
            });
        }
    }

    framework::WindowHandle main_window() {
        // Waits up to 500 × 10 ms = 5 s for the main window to exist before giving up with an
        // exception.
        for (int i = 0; i < 500; ++i) {
            if (auto window = harness_.app().get_window("main"))
                return *window;
            std::this_thread::sleep_for(10ms);
        }
        throw std::runtime_error("no main window");
    }

    // The events delivered so far; every event sent before this call has been delivered by its return.
    std::vector<Event> delivered() {
        // The empty task runs only after the tasks queued ahead of it, which is what makes the
        // promise above hold.
        harness_.on_main([] {});
        std::lock_guard lock(mutex_);
        return events_;
    }

    Event wait_for_event(const std::string& name) {
        std::unique_lock lock(mutex_);
        // Gives up after 10 s; the loop below then finds no match and throws, so a missing event
        // fails the test instead of hanging it.
        changed_.wait_for(lock, 10s, [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const Event& e) { return e.name == name; });
        });
        for (const Event& e : events_)
            if (e.name == name)
                return e;
        throw std::runtime_error("no event " + name);
    }

    std::vector<Event> events_named(const std::vector<Event>& events, const std::string& name) {
        std::vector<Event> out;
        std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                     [&](const Event& e) { return e.name == name; });
        return out;
    }

    // The events with each batch of items written out as one "extract-item" per item, whatever the batches were.
    static std::vector<Event> one_per_item(const std::vector<Event>& events) {
        std::vector<Event> out;
        for (const Event& e : events) {
            if (e.name != "extract-items") {
                out.push_back(e);
                continue;
            }
            // A batch with no items counts as a failure of the run under test.
            EXPECT_FALSE(e.payload.at("items").empty()) << "an empty batch was sent";
            for (const json& item : e.payload.at("items"))
                out.push_back({"extract-item", {{"extractionId", e.payload.at("extractionId")}, {"item", item}}});
        }
        return out;
    }

    fake_engine::ScratchFolder folder_;
    framework::HeadlessHarness harness_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::function<void(const Event&)> on_event_;  // called on the main thread, under the lock
};

TEST_F(ExtractFolderTest, sends_started_then_progress_and_item_events_in_line_order_with_exact_payloads) {
    // The script mixes valid and invalid standard-error lines: trailing blanks, a bare array or
    // number, an empty payload, trailing junk, wrong prefixes, a short progress line, a message
    // with a colon, a CRLF ending and non-numeric counts.
    fake_engine::use_script(folder_, "record " + folder_.file("rec") + R"(
err PROGRESS:3:10:Reading
err ITEM:{"Id":"a","Subject":"Stand-up"}  
err ITEM:[1,2]
err ITEM:42
err ITEM:
err ITEM:{"Id":"b"}x
err ITEMS:{"Id":"c"}
err item:{"Id":"d"}
err PROGRESS:3
err PROGRESS:2:9:Item: Weekly meeting
err-raw PROGRESS:1:1:crlf\r\n
err PROGRESS:a:b
err ITEM:{"Id":"e"}
out {"Messages":[],"TotalMessages":2}
)");
    // Spaces and non-ASCII characters must reach the engine as one unchanged argument.
    const std::string path = "/home/u/My Cals/ünï team.ics";

    auto result = pst_extract_folder(main_window(), path, "0");

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, json({{"Messages", json::array()}, {"TotalMessages", 2}}));
    EXPECT_EQ(fake_engine::read_bytes(folder_.file("rec.argv")),
              std::string("extract\0", 8) + path + '\0' + "0" + '\0');
    const std::vector<Event> events = one_per_item(delivered());
    // 1 started event + 4 progress events + 4 items = 9; the other lines produce nothing.
    ASSERT_EQ(events.size(), 9u);
    const std::string id = events[0].payload.at("extractionId");
    // The id is "extract_" plus the real clock's milliseconds, so it has no leading zero.
    EXPECT_TRUE(std::regex_match(id, std::regex("extract_[1-9][0-9]*"))) << id;
    // The empty, trailing-junk, "ITEMS:", lowercase "item:" and "PROGRESS:3" lines send nothing.
    // "Item: Weekly meeting" keeps only "Item", the CRLF line loses its "\r", and "PROGRESS:a:b"
    // gives 0, 0 and an empty message.
    const std::vector<std::pair<std::string, json>> expected = {
        {"extract-started", {{"extractionId", id}, {"pstFilePath", path}, {"folderId", "0"}}},
        {"extract-progress", {{"extractionId", id}, {"current", 3}, {"total", 10}, {"message", "Reading"}}},
        {"extract-item", {{"extractionId", id}, {"item", {{"Id", "a"}, {"Subject", "Stand-up"}}}}},
        {"extract-item", {{"extractionId", id}, {"item", json{1, 2}}}},
        {"extract-item", {{"extractionId", id}, {"item", 42}}},
        {"extract-progress", {{"extractionId", id}, {"current", 2}, {"total", 9}, {"message", "Item"}}},
        {"extract-progress", {{"extractionId", id}, {"current", 1}, {"total", 1}, {"message", "crlf"}}},
        {"extract-progress", {{"extractionId", id}, {"current", 0}, {"total", 0}, {"message", ""}}},
        {"extract-item", {{"extractionId", id}, {"item", {{"Id", "e"}}}}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].name, expected[i].first) << i;
        EXPECT_EQ(events[i].payload, expected[i].second) << i;
    }
    // Every window's page hears the run, not only the calling one; a progress line sends the items before it
    // first, so the three items ahead of the second progress line came in at least one batch, the last in another.
    for (const char* label : {"main", "splashscreen"}) {
        // Counts the scripts injected into each window that carry "extract-items". At least two
        // batches are expected, because the second progress line splits them, and at most four,
        // one per item.
        const std::vector<std::string> scripts = harness_.window_system().window(label)->scripts;
        const auto batches = std::count_if(scripts.begin(), scripts.end(), [](const std::string& s) {
            return s.find("\"extract-items\"") != std::string::npos;
        });
        EXPECT_GE(batches, 2) << label;
        EXPECT_LE(batches, 4) << label;
    }
}

TEST_F(ExtractFolderTest, run_is_in_active_processes_only_from_its_start_to_the_end_of_its_wait) {
    // The engine stops after its one item until the file `go` exists, holding the run open while
    // the test looks at its entry.
    const std::string go = folder_.file("go");
    fake_engine::use_script(folder_, "err ITEM:{\"Id\":\"1\"}\nwait-for " + go + "\nout {\"TotalMessages\":1}\n");
    bool recorded_at_start = false;
    // Runs on the main thread under the lock, so recorded_at_start is read below under the same
    // lock.
    on_event_ = [&](const Event& e) {
        if (e.name == "extract-started") {
            recorded_at_start = state::active_processes_ref().contains(e.payload.at("extractionId"));
        }
    };

    // Runs on another thread because the call blocks until the engine exits, and the engine waits
    // for the test to write `go`.
    auto answer = std::async(std::launch::async, [&] { return pst_extract_folder(main_window(), "/x.ics", "0"); });
    // The engine is quiet until told to go on: the item still reaches the page meanwhile.
    const std::string id = wait_for_event("extract-items").payload.at("extractionId");
    EXPECT_TRUE(state::active_processes_ref().contains(id));
    // Creating the file lets the engine go on to write its answer.
    std::ofstream(go) << "go";
    auto result = answer.get();

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(state::active_processes_ref().contains(id));
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(recorded_at_start);
}

TEST_F(ExtractFolderTest, a_line_of_invalid_utf8_ends_the_events_but_not_the_run_or_its_answer) {
    // The second item line is the unreadable one; after it, neither the third item nor the
    // progress line produces an event, yet the run still answers.
    fake_engine::use_script(folder_, R"(err ITEM:{"Id":"1"}
err ITEM:{"Id":"\xff"}
err ITEM:{"Id":"3"}
err PROGRESS:3:3:done
out {"Messages":[{"Id":"1"},{"Id":"2"},{"Id":"3"}],"TotalMessages":3}
)");

    auto result = pst_extract_folder(main_window(), "/x.ics", "0");

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->at("TotalMessages"), 3);
    const std::vector<Event> events = one_per_item(delivered());
    // Only the started event and the first item arrive. Because only 1 item went out against 3 in
    // Messages, the answer keeps its Messages.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].name, "extract-item");
    EXPECT_EQ(events[1].payload.at("item"), json({{"Id", "1"}}));
}

TEST_F(ExtractFolderTest, delivers_all_5000_item_lines_in_batches_before_it_answers) {
    // 5000 item lines, then an answer without Messages.
    fake_engine::use_script(folder_,
                            "repeat 5000 err ITEM:{\"Id\":\"{i}\",\"Subject\":\"Item {i}\"}\n"
                            "out {\"TotalMessages\":5000}\n");
    std::atomic<std::size_t> seen_at_answer = 0;

    auto result = pst_extract_folder(main_window(), "/big.ics", "0");
    // The answer goes to the page through the same main-thread queue: count what arrived ahead of it.
    harness_.app().run_on_main_thread([&] {
        std::lock_guard lock(mutex_);
        seen_at_answer = events_.size();
    });

    ASSERT_TRUE(result.has_value()) << result.error();
    const std::vector<Event> events = delivered();
    const std::vector<Event> items = events_named(one_per_item(events), "extract-item");
    ASSERT_EQ(items.size(), 5000u);
    EXPECT_EQ(seen_at_answer.load(), events.size());
    // A batch is full at a thousand items; fewer come in one when the engine pauses longer than the batcher waits.
    EXPECT_GE(events.size(), 1u + 5);
    // Items must arrive in line order, with ids counting up from 0.
    for (std::size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(items[i].payload.at("item").at("Id"), std::to_string(i));
    }
}

TEST_F(ExtractFolderTest, leaves_out_of_its_answer_only_messages_that_all_went_out_in_batches) {
    const std::string two_items = "err ITEM:{\"Id\":\"a\"}\nerr ITEM:{\"Id\":\"b\"}\n";
    const json both = json::array({{{"Id", "a"}}, {{"Id", "b"}}});
    struct Case {
        std::string name;
        std::string script;
        json answer;
    };
    // Only the first case drops Messages: 2 items went out and 2 are listed, and the blanks and
    // CRLF around the object are trimmed. One unreadable line (1 against 2), too many streamed (2
    // against 1), a log line before the object, no top-level Messages, or no items at all each
    // leave the answer as the engine wrote it.
    const Case cases[] = {
        {"every item streamed",
         two_items + "out   {\"Messages\":[{\"Id\":\"a\"},{\"Id\":\"b\"}],\"TotalMessages\":2,\"X\":[1]}\r\n",
         {{"TotalMessages", 2}, {"X", {1}}}},
        {"an item line that does not read",
         "err ITEM:{\"Id\":\"a\"}\nerr ITEM:{broken\nout "
         "{\"Messages\":[{\"Id\":\"a\"},{\"Id\":\"b\"}],\"TotalMessages\":2}\n",
         {{"Messages", both}, {"TotalMessages", 2}}},
        {"more streamed than answered",
         two_items + "out {\"Messages\":[{\"Id\":\"a\"}],\"TotalMessages\":1}\n",
         {{"Messages", json::array({{{"Id", "a"}}})}, {"TotalMessages", 1}}},
        {"a log line before the answer",
         two_items + "out log line\nout {\"Messages\":[{\"Id\":\"a\"},{\"Id\":\"b\"}],\"TotalMessages\":2}\n",
         {{"Messages", both}, {"TotalMessages", 2}}},
        {"Messages nested deeper",
         two_items + "out {\"Inner\":{\"Messages\":[1,2]},\"TotalMessages\":2}\n",
         {{"Inner", {{"Messages", {1, 2}}}}, {"TotalMessages", 2}}},
        {"a failure without items",
         "out {\"Messages\":[],\"TotalMessages\":0,\"Error\":\"Folder not found: 7\"}\n",
         {{"Messages", json::array()}, {"TotalMessages", 0}, {"Error", "Folder not found: 7"}}},
    };
    for (const Case& c : cases) {
        // Each case replaces the script in the same folder; events pile up across cases, but only
        // the answers are compared.
        fake_engine::use_script(folder_, c.script);
        auto result = pst_extract_folder(main_window(), "/x.ics", "0");
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
        EXPECT_EQ(*result, c.answer) << c.name;
    }
}

TEST_F(ExtractFolderTest, a_run_without_json_answers_the_bare_failure_text_after_an_exit_or_a_cancel) {
    // The engine exits with 1 and writes no JSON. Its standard-error line went to the reader, so
    // the failure text comes without it.
    fake_engine::use_script(folder_, "err partial output\nexit 1\n");
    auto failed = pst_extract_folder(main_window(), "/x.ics", "0");
    ASSERT_TRUE(failed.has_value()) << failed.error();
    EXPECT_EQ(*failed, json({{"error", "Backend command failed: "}}));
    // Drains pending events before clearing, so none from the first run lands after the clear.
    delivered();
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    fake_engine::use_script(folder_, "err PROGRESS:0:1:start\nhang\n");
    auto cancelled = std::async(std::launch::async, [&] { return pst_extract_folder(main_window(), "/x.ics", "0"); });
    const std::string id = wait_for_event("extract-started").payload.at("extractionId");
    // Does what a cancel does: takes the entry out of the map and kills the engine, which would
    // otherwise hang forever.
    auto entry = state::active_processes_ref().remove(id);
    ASSERT_TRUE(entry.has_value());
    ASSERT_TRUE(entry->kill().has_value());
    // Bounds the wait at 10 s, so a missed kill fails the test instead of hanging it.
    ASSERT_EQ(cancelled.wait_for(10s), std::future_status::ready);
    auto answer = cancelled.get();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // A killed run answers the same bare failure object, and its entry stays gone.
    EXPECT_EQ(*answer, json({{"error", "Backend command failed: "}}));
    EXPECT_FALSE(state::active_processes_ref().contains(id));
}

TEST_F(ExtractFolderTest, runs_started_in_the_same_moment_get_their_own_ids_and_events) {
    fake_engine::use_script(folder_, "err ITEM:{\"Id\":\"x\"}\nout {}\n");
    // Two runs on separate threads may start in the same millisecond; the test requires distinct
    // ids and separate events anyway.
    auto first = std::async(std::launch::async, [&] { return pst_extract_folder(main_window(), "/a.ics", "A"); });
    auto second = std::async(std::launch::async, [&] { return pst_extract_folder(main_window(), "/b.ics", "B"); });
    ASSERT_TRUE(first.get().has_value());
    ASSERT_TRUE(second.get().has_value());

    const std::vector<Event> events = delivered();
    std::map<std::string, std::string> folder_of_id;
    for (const Event& e : events_named(events, "extract-started"))
        folder_of_id[e.payload.at("extractionId")] = e.payload.at("folderId");
    // Two distinct ids mean the runs were told apart. Each run's single item is counted once, and
    // every batch carries one of the two ids.
    ASSERT_EQ(folder_of_id.size(), 2u);
    EXPECT_EQ(events_named(one_per_item(events), "extract-item").size(), 2u);
    for (const Event& e : events_named(events, "extract-items"))
        EXPECT_TRUE(folder_of_id.contains(e.payload.at("extractionId")));
}

}  // namespace
}  // namespace calyvex::explorer
