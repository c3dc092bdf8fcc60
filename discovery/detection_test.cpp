/*
 * Checks detection_roots against hand-built environments, and detect_outlook_pst_files through a
 * fixture that replaces its environment, clock, emitter and console with recorders. The detection
 * tests cover root order, walk depth, skipped folders, paths shared by two roots, the cache's
 * freshness edges and cancels at three different moments. They also cover the outcome when another
 * thread holds a shared lock. The cache and cancel set are process-wide, so tests use distinct
 * detection ids and the fixture clears the cache around each test.
 */
#include "discovery/detection.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "discovery/detection_cancel.h"
#include "discovery/detection_roots.h"
#include "discovery/test_tree.h"
#include "state/cancelled_detections.h"
#include "state/detection_cache.h"

namespace calyvex::discovery {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Env = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// The map is copied into the lookup; a name missing from it reads as unset, while a name mapped to
// "" is a present but empty value.
platform::EnvLookup lookup(Env vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
}

// A trailing slash yields the same roots. A relative or empty value counts as unset. A PUBLIC that
// is not valid UTF-8 is dropped while HOME still gives its eight roots.
TEST(DetectionRoots, eight_under_an_absolute_home_then_documents_under_public) {
    const Lines under_home = {"/h/Documents/Outlook Files",
                              "/h/AppData/Local/Microsoft/Outlook",
                              "/h/AppData/Roaming/Microsoft/Outlook",
                              "/h/Documents",
                              "/h/Desktop",
                              "/h/Downloads",
                              "/h/OneDrive",
                              "/h/OneDrive - Personal"};
    Lines all = under_home;
    all.push_back("/p/Documents");
    const std::vector<std::pair<Env, Lines>> cases = {
        {{{"HOME", "/h"}, {"PUBLIC", "/p"}}, all},
        {{{"HOME", "/h/"}, {"PUBLIC", "/p/"}}, all},
        {{{"HOME", "/h"}}, under_home},
        {{{"PUBLIC", "/p"}}, {"/p/Documents"}},
        {{{"HOME", "h"}, {"PUBLIC", "p"}}, {}},
        {{{"HOME", ""}, {"PUBLIC", ""}}, {}},
        {{{"HOME", "/h"}, {"PUBLIC", "/p\xff"}}, under_home},
        {{}, {}},
    };
    // On a failure the environment of the failing case is printed.
    for (const auto& [env, roots] : cases)
        EXPECT_EQ(detection_roots(lookup(env)), roots) << testing::PrintToString(env);
}

// A detection over a fixture profile and public folder, with its events, console lines and clock recorded.
class Detection : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(clear_pst_cache()); }
    void TearDown() override { ASSERT_TRUE(clear_pst_cache()); }

    // Every field of the surroundings is replaced. The clock reads now_ at each call, so a test
    // moves time by assigning now_. The emitter records each event and then hands it to on_event_,
    // which lets a test act in the middle of a run.
    DetectionSurroundings around() {
        DetectionSurroundings a;
        a.env = lookup(env_);
        a.clock = [this] { return now_; };
        a.emit = [this](const std::string& event, const json& payload) {
            events_.push_back({event, payload});
            if (on_event_)
                on_event_(event, payload);
        };
        a.console = [this](const std::string& line) { console_.push_back(line); };
        return a;
    }

    // Runs one detection from a clean record of events and console lines.
    framework::Result<json> detect(const std::string& id) {
        // Records are cleared first so each check sees only this run's events and console lines.
        events_.clear();
        console_.clear();
        return detect_outlook_pst_files(id, around());
    }

    std::vector<json> events_named(const std::string& name) const {
        std::vector<json> out;
        for (const auto& [event, payload] : events_)
            if (event == name)
                out.push_back(payload);
        return out;
    }

    // The record the run should give for a placed file: the size is read from disk and the
    // modification time is the one place() sets.
    json item(const std::string& relative) const {
        const std::string path = tree_.at(relative);
        return {{"name", std::filesystem::path(path).filename().string()},
                {"path", path},
                {"size", std::filesystem::file_size(path)},
                {"last_modified", 1600000000}};
    }

    // A fixed modification time lets item() state the expected last_modified value exactly.
    std::string place(const std::string& relative) {
        tree_.file(relative);
        tree_.set_mtime(relative, 1600000000, 0);
        return tree_.at(relative);
    }

    TestTree tree_;
    // tree_ is declared above env_, so it already exists when its paths are read here.
    Env env_ = {{"HOME", tree_.at("home")}, {"PUBLIC", tree_.at("public")}};
    // A fixed instant, changed only when a test assigns now_.
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point{} + 1700000000s;
    std::vector<std::pair<std::string, json>> events_;
    Lines console_;
    std::function<void(const std::string&, const json&)> on_event_;
};

// Five files are found. a.ics comes from root 1, b.ICS from root 2 (the upper-case extension still
// matches), two-down.ics from root 4, c.ics from root 5 and p.ics from root 9. The files under
// Windows and Program Files are skipped, three-down.ics is below the depth limit, notes.txt does
// not match, and a.ics is not reported again for root 4.
TEST_F(Detection, walks_each_root_two_levels_deep_reporting_every_path_once_in_root_order) {
    for (const char* file : {"home/Documents/Outlook Files/a.ics", "home/AppData/Local/Microsoft/Outlook/b.ICS",
                             "home/Documents/x/y/two-down.ics", "home/Documents/x/y/z/three-down.ics",
                             "home/Documents/Windows/system.ics", "home/Documents/Program Files/app.ics",
                             "home/Desktop/c.ics", "home/Desktop/notes.txt", "public/Documents/p.ics"})
        place(file);
    tree_.folder("home/Downloads");
    const std::string home = tree_.at("home");

    auto result = detect("det-walk");

    ASSERT_TRUE(result) << result.error();
    const json expected_items = {
        item("home/Documents/Outlook Files/a.ics"), item("home/AppData/Local/Microsoft/Outlook/b.ICS"),
        item("home/Documents/x/y/two-down.ics"), item("home/Desktop/c.ics"), item("public/Documents/p.ics")};
    EXPECT_EQ(*result, expected_items);

    const Lines roots = detection_roots(lookup(env_));
    ASSERT_EQ(roots.size(), 9u);
    // root number after which each item arrives
    const std::map<std::size_t, std::size_t> item_after_root = {{1, 0}, {2, 1}, {4, 2}, {5, 3}, {9, 4}};
    std::vector<std::pair<std::string, json>> expected_events;
    for (std::size_t n = 1; n <= 9; ++n) {
        expected_events.push_back(
            {"detect-progress",
             {{"detectionId", "det-walk"}, {"current", n}, {"total", 9}, {"message", "Scanning: " + roots[n - 1]}}});
        if (auto it = item_after_root.find(n); it != item_after_root.end())
            expected_events.push_back(
                {"detect-item", {{"detectionId", "det-walk"}, {"item", expected_items[it->second]}}});
    }
    EXPECT_EQ(events_, expected_events);

    Lines expected_console = {"Starting comprehensive PST file detection...", "Searching 9 paths for PST files..."};
    for (std::size_t n = 1; n <= 9; ++n) {
        expected_console.push_back("[" + std::to_string(n) + "/9] Scanning: " + roots[n - 1]);
        // The fixture has no AppData/Roaming, OneDrive or OneDrive - Personal folder, so these are
        // roots 3, 7 and 8. Downloads is created empty, so it gets no such line.
        if (n == 3 || n == 7 || n == 8)
            expected_console.push_back("  Path does not exist: " + roots[n - 1]);
    }
    expected_console.push_back("Detection complete: Found 5 unique PST files");
    EXPECT_EQ(console_, expected_console);
}

// With no HOME and no PUBLIC there are zero roots. The run sends no events, still completes and
// caches the empty list, which then answers the second run.
TEST_F(Detection, without_any_root_caches_and_answers_the_empty_list) {
    env_.clear();
    auto result = detect("det-none");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, json::array());
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(console_, (Lines{"Starting comprehensive PST file detection...", "Searching 0 paths for PST files...",
                               "Detection complete: Found 0 unique PST files"}));
    ASSERT_TRUE(detect("det-none-again"));
    EXPECT_EQ(console_, Lines{"Using cached PST file detection results"});
}

// Trace: the first list is stored at T. At T+299.9 s the age truncates to 299, so the cache
// answers one file. At T+300 s the list is stale, so the run walks, finds 2 files and stores at
// T+300. At T+299 s the clock is before that store time, so the run walks again, finds 3 and
// stores at T+299. At T+299 s + 1 ms the list is 1 ms old, so it is cached.
TEST_F(Detection, a_completed_list_answers_for_under_300_seconds_unless_the_clock_went_back) {
    place("home/Desktop/1.ics");
    const auto stored = now_;
    ASSERT_EQ(detect("det-c1")->size(), 1u);

    // step: clock, detection id, files placed before it, files answered, answered from the cache
    const std::vector<std::tuple<std::chrono::system_clock::time_point, std::string, std::string, std::size_t, bool>>
        steps = {
            {stored + 299900ms, "det-c2", "home/Desktop/2.ics", 1, true},
            {stored + 300s, "det-c3", "", 2, false},  // stored anew at this time
            {stored + 299s, "det-c4", "home/Desktop/3.ics", 3, false},
            {stored + 299s + 1ms, "det-c5", "", 3, true},
        };
    for (const auto& [clock, id, new_file, count, cached] : steps) {
        if (!new_file.empty())
            place(new_file);
        now_ = clock;
        auto result = detect(id);
        ASSERT_TRUE(result) << id;
        EXPECT_EQ(result->size(), count) << id;
        // A cached answer sends no events, and a walked one always sends progress events, since
        // the fixture has nine roots.
        EXPECT_EQ(events_.empty(), cached) << id;
        EXPECT_EQ(console_.front() == "Using cached PST file detection results", cached) << id;
        if (cached) {
            EXPECT_EQ(console_.size(), 1u) << id;
        }
    }
}

// The cancel set makes a second mark of the same id harmless. The run still logs its start and
// root count before the check ahead of root 1 stops it.
TEST_F(Detection, a_run_cancelled_before_it_starts_stops_before_its_first_root) {
    place("home/Desktop/1.ics");
    ASSERT_TRUE(cancel_detection("det-early"));
    ASSERT_TRUE(cancel_detection("det-early"));  // twice changes nothing

    auto result = detect("det-early");

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Detection cancelled");
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(console_, (Lines{"Starting comprehensive PST file detection...", "Searching 9 paths for PST files...",
                               "Detection cancelled by user"}));
    // A different id is not cancelled; the events prove it walked, which shows the cancelled run
    // stored nothing.
    ASSERT_TRUE(detect("det-after-early"));
    EXPECT_FALSE(events_.empty()) << "a cancelled run caches nothing";
}

// The cancel is sent from inside the progress event of the given root, so it lands after that
// root's pre-check and before its walk. For root 1 nothing is sent. For root 5 only first.ics from
// root 1 is sent. For root 9 first.ics and fifth.ics are sent, and the check after the last root
// ends the run.
TEST_F(Detection, a_cancel_while_a_root_is_walked_ends_the_run_and_keeps_what_was_sent) {
    place("home/Documents/Outlook Files/first.ics");
    place("home/Desktop/fifth.ics");
    place("public/Documents/last.ics");
    // the root whose walk the cancel arrives in, the items sent before the run ends
    const std::vector<std::pair<int, std::size_t>> cases = {{1, 0}, {5, 1}, {9, 2}};
    for (const auto& [root, items] : cases) {
        const std::string id = "det-during-" + std::to_string(root);
        on_event_ = [&, id, root](const std::string& event, const json& payload) {
            if (event == "detect-progress" && payload["current"] == root) {
                ASSERT_TRUE(cancel_detection(id));
            }
        };
        auto result = detect(id);
        // Cleared so that later runs in this test are not cancelled by the hook.
        on_event_ = nullptr;

        ASSERT_FALSE(result) << root;
        EXPECT_EQ(result.error(), "Detection cancelled");
        EXPECT_EQ(events_named("detect-progress").size(), static_cast<std::size_t>(root)) << root;
        EXPECT_EQ(events_named("detect-item").size(), items) << root;
        EXPECT_EQ(console_.back(), "Detection cancelled by user");
        // The line before the cancel message is the "[n/9]" line of the root in which the cancel
        // arrived, so no later root was started.
        EXPECT_EQ(console_[console_.size() - 2].substr(0, 5), "[" + std::to_string(root) + "/9]");
    }
    ASSERT_TRUE(detect("det-after-during"));
    EXPECT_FALSE(events_.empty()) << "a cancelled run caches nothing";
}

// With the id marked, the walk's first stop check comes before the first listing, so it returns
// with nothing.
TEST_F(Detection, the_walk_of_a_cancelled_run_lists_nothing) {
    place("home/Desktop/1.ics");
    std::vector<state::FileEntry> found;
    detect_dir(tree_.at("home"), found, 0, 2, "det-walk-open");
    EXPECT_EQ(found.size(), 1u);
    ASSERT_TRUE(cancel_detection("det-walk-marked"));
    found.clear();
    detect_dir(tree_.at("home"), found, 0, 2, "det-walk-marked");
    EXPECT_TRUE(found.empty());
}

// The cache is read before any cancel check, so a cancelled id is answered from a fresh list.
TEST_F(Detection, a_cached_list_answers_a_cancelled_id_without_events) {
    place("home/Desktop/1.ics");
    ASSERT_TRUE(detect("det-fill"));
    ASSERT_TRUE(cancel_detection("det-late"));
    auto result = detect("det-late");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, json{item("home/Desktop/1.ics")});
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(console_, Lines{"Using cached PST file detection results"});
}

// Runs `access` on another thread while this one holds the lock: a mutex is never tried by its own holder.
template <class F>
auto while_held(F access) {
    // get() waits for the other thread, so the access completes while this thread still holds the
    // guard.
    return std::async(std::launch::async, access).get();
}

// The former list is stored and one id marked before the locks are held. While each lock is held,
// every function takes its busy outcome at once, and nothing it tried is recorded afterwards.
TEST_F(Detection, a_busy_lock_never_waits_and_gives_each_accessor_its_own_outcome) {
    const std::vector<state::FileEntry> former = {{"a.ics", "/a.ics", 1, 2}};
    const std::vector<state::FileEntry> newer = {{"b.ics", "/b.ics", 3, 4}};
    const WallClock clock = [this] { return now_; };
    store_detection_cache(former, clock);
    ASSERT_TRUE(cancel_detection("det-busy-marked"));
    {
        auto held = state::detection_cache_ref().try_lock();
        ASSERT_TRUE(held);
        EXPECT_EQ(while_held([&] { return cached_detection_results(clock); }), std::nullopt);
        while_held([&] { store_detection_cache(newer, clock); });
        EXPECT_EQ(while_held([] { return clear_pst_cache(); }), framework::fail("Failed to clear cache"));
    }
    // Both the store of newer and the clear were refused, so the list stored before the lock is
    // still answered.
    EXPECT_EQ(cached_detection_results(clock), former) << "neither the store nor the clear touched it";
    {
        auto held = state::detection_cancel_set_ref().try_lock();
        ASSERT_TRUE(held);
        // While the set is busy, even an id marked earlier reads as not cancelled.
        EXPECT_FALSE(while_held([] { return is_key_marked("det-busy-marked"); }));
        EXPECT_EQ(while_held([] { return cancel_detection("det-busy-new"); }),
                  framework::fail("Failed to cancel detection"));
    }
    EXPECT_TRUE(is_key_marked("det-busy-marked"));
    EXPECT_FALSE(is_key_marked("det-busy-new")) << "a refused cancel records nothing";
    ASSERT_TRUE(clear_pst_cache());
    EXPECT_EQ(cached_detection_results(clock), std::nullopt);
    // Resetting an already empty cache is not an error.
    EXPECT_TRUE(clear_pst_cache()) << "clearing an empty cache succeeds";
}

// The cache holds a fresh empty list, but while it is held the run cannot read it, so it walks and
// finds the file. Its store is refused too, which leaves the empty list in place.
TEST_F(Detection, a_busy_cache_makes_a_run_walk_and_leaves_the_former_list) {
    place("home/Desktop/1.ics");
    const WallClock clock = [this] { return now_; };
    store_detection_cache({}, clock);
    // Held in an optional so it can be released with reset() before the cache is read again on
    // this thread.
    std::optional<state::DetectionCache::Guard> held = state::detection_cache_ref().try_lock();
    ASSERT_TRUE(held);
    // The run goes to another thread because this thread holds the cache guard.
    auto result = std::async(std::launch::async, [this] { return detect("det-busy-run"); }).get();
    held.reset();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 1u);
    EXPECT_FALSE(events_.empty());
    EXPECT_EQ(cached_detection_results(clock), std::vector<state::FileEntry>{});
}

}  // namespace
}  // namespace calyvex::discovery
