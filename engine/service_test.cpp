#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "engine/service_health.h"
#include "engine/service_start.h"
#include "engine/service_stop.h"
#include "engine/service_tasks.h"
#include "engine/service_test_support.h"
#include "state/backend_service_slot.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::engine {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ConsoleLines;
using testing::FakeServiceClock;

std::shared_ptr<BackendService> running_service() {
    return state::backend_service_slot_ref().read().service();
}

std::vector<std::string> lines_of_file(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Polls until the condition holds, for at most WAIT_BOUND.
template <class Condition>
bool eventually(Condition condition) {
    for (const auto deadline = std::chrono::steady_clock::now() + testing::WAIT_BOUND;
         std::chrono::steady_clock::now() < deadline;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

class EngineService : public ::testing::Test {
  protected:
    void SetUp() override {
        surroundings_.engine_path = [] { return std::expected<std::string, std::string>(fake_engine::path()); };
        surroundings_.clock = clock_;
        surroundings_.console = [console = console_](const std::string& line) { console->add(line); };
        // The tests follow the pings on the console; the program shows them only with CALYVEX_DEBUG.
        surroundings_.show_pings = true;
        auto spawns = spawns_;
        surroundings_.spawn = [spawns](const platform::RunRequest& request) {
            spawns->fetch_add(1);
            return platform::ChildProcess::spawn(request);
        };
    }
    void TearDown() override { stop_moving_the_clock(); }

    void script(const std::string& text) { fake_engine::use_script(folder_, text); }

    // Runs the stop while the clock moves on, as real time would, so that even an engine that ignores "exit" ends.
    void stop_moving_the_clock() {
        auto stopped = std::async(std::launch::async, [] { return stop_backend_service(); });
        // Paced like real time, so that a loaded machine does not make a prompt engine look as if it ignored "exit".
        while (stopped.wait_for(10ms) != std::future_status::ready)
            clock_->advance(10ms);
        EXPECT_TRUE(stopped.get().has_value());
    }

    // Queues a request on the running service as a requester does, keeping the receiving end of its outcome.
    std::future<ServiceOutcome> queue(const std::string& id, const std::string& command, std::uint8_t priority) {
        QueuedServiceRequest item{{id, command, json::object(), priority}, {}, clock_->now(), priority};
        std::future<ServiceOutcome> outcome = item.waiter.get_future();
        EXPECT_TRUE(running_service()->request_sender->send(std::move(item)));
        return outcome;
    }

    // Moves the clock tick by tick until the future is ready (for at most WAIT_BOUND).
    template <class T>
    bool tick_until_ready(std::future<T>& future) {
        return eventually([&] {
            clock_->advance(WRITER_TICK);
            return future.wait_for(0s) == std::future_status::ready;
        });
    }

    fake_engine::ScratchFolder folder_;
    std::shared_ptr<FakeServiceClock> clock_ = std::make_shared<FakeServiceClock>();
    std::shared_ptr<ConsoleLines> console_ = std::make_shared<ConsoleLines>();
    std::shared_ptr<std::atomic<int>> spawns_ = std::make_shared<std::atomic<int>>(0);
    Surroundings surroundings_;
};

TEST_F(EngineService, two_starts_give_one_child_and_a_stop_of_nothing_prints_nothing) {
    script("out {\"Service\":\"fake\"}\nserve\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    EXPECT_EQ(spawns_->load(), 1);
    EXPECT_EQ(console_->count("Enhanced backend service initialized successfully\n"), 1u);
    EXPECT_TRUE(console_->wait_for("Backend service started: {\"Service\":\"fake\"}\n"));

    stop_moving_the_clock();
    EXPECT_EQ(console_->count("Backend service stopped gracefully\n"), 1u);
    const std::size_t printed = console_->lines().size();
    EXPECT_TRUE(stop_backend_service().has_value());
    EXPECT_EQ(running_service(), nullptr);
    EXPECT_EQ(console_->lines().size(), printed);
}

TEST_F(EngineService, a_missing_or_unstartable_engine_fails_the_start_and_leaves_the_slot_empty) {
    surroundings_.engine_path = [] {
        return std::expected<std::string, std::string>(std::unexpected("CalyvexEngine not found at /nowhere"));
    };
    EXPECT_EQ(start_backend_service(surroundings_).error(), "CalyvexEngine not found at /nowhere");
    surroundings_.engine_path = [&] { return std::expected<std::string, std::string>(folder_.file("absent")); };
    EXPECT_EQ(start_backend_service(surroundings_).error(),
              "Failed to start backend service: No such file or directory");
    EXPECT_EQ(running_service(), nullptr);
    EXPECT_EQ(get_service_health().error(), "Backend service not running");
}

TEST_F(EngineService, the_writer_sends_ten_requests_a_tick_highest_priority_first) {
    const std::string received = folder_.file("received");
    script("out banner\nserve " + received + "\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    // The pinger's first ping is written at the writer's first ticks; wait until all three timers sleep again.
    ASSERT_TRUE(eventually([&] {
        clock_->advance(WRITER_TICK);
        return lines_of_file(received).size() == 1;
    }));
    ASSERT_TRUE(clock_->wait_for_sleepers(3));

    std::vector<std::future<ServiceOutcome>> outcomes;
    for (int i = 0; i < 12; ++i)
        outcomes.push_back(queue("low" + std::to_string(i), "ok", 10));
    outcomes.push_back(queue("high", "ok", 255));
    clock_->advance(WRITER_TICK);
    ASSERT_TRUE(eventually([&] { return lines_of_file(received).size() >= 11; }));
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lines_of_file(received).size(), 11u) << "more than ten requests in one tick";

    outcomes.push_back(queue("late", "ok", 10));
    clock_->advance(WRITER_TICK);
    ASSERT_TRUE(eventually([&] { return lines_of_file(received).size() == 15; }));
    std::vector<std::string> ids;
    for (const std::string& line : lines_of_file(received))
        ids.push_back(json::parse(line)["id"]);
    std::vector<std::string> expected{ids[0], "high"};
    for (int i = 0; i < 12; ++i)
        expected.push_back("low" + std::to_string(i));
    expected.push_back("late");
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(ids[0].starts_with("ping_"));
    EXPECT_EQ(json::parse(lines_of_file(received)[1]),
              json::parse(R"({"id":"high","command":"ok","params":{},"priority":255})"));
    for (auto& outcome : outcomes) {
        ASSERT_EQ(outcome.wait_for(testing::WAIT_BOUND), std::future_status::ready);
        EXPECT_EQ(outcome.get().value(), "ok");
    }
}

TEST_F(EngineService, answers_and_failures_reach_their_waiters_and_the_counters_stay_at_zero) {
    script("out banner\nserve\n");
    const std::uint64_t restarts = state::service_stats_ref().restarts.load();
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    auto answered = queue("a", "ok", 10);
    auto failed = queue("b", "nope", 10);
    ASSERT_TRUE(tick_until_ready(failed));
    ASSERT_TRUE(tick_until_ready(answered));
    EXPECT_EQ(answered.get().value(), "ok");
    EXPECT_EQ(failed.get().error(), "Unknown command");

    const json health = get_service_health().value();
    EXPECT_EQ(health["healthy"], true);
    EXPECT_EQ(health["last_heartbeat_secs"], 0);
    EXPECT_EQ(health["stats"], json({{"total_requests", 0},
                                     {"successful_requests", 0},
                                     {"failed_requests", 0},
                                     {"avg_response_time_ms", 0},
                                     {"restarts", restarts}}));
}

TEST_F(EngineService, heartbeats_keep_it_healthy_and_thirty_seconds_of_silence_do_not) {
    script("out banner\nserve\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    // The timers read the clock as they start, so it stands still until all three sleep: the pings then fall on
    // whole tens of seconds.
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    // A ping is queued at once and then every ten seconds, and written at the writer's next tick, which may fall in
    // the following second. So each second waits until every ping queued a second or more before has been answered:
    // however slow the engine, the clock never runs past the silence the pings are meant to break.
    for (int second = 1; second <= 45; ++second) {
        for (int tick = 0; tick < 100; ++tick)
            clock_->advance(WRITER_TICK);
        ASSERT_TRUE(clock_->wait_for_sleepers(3));
        const std::size_t written = 1 + static_cast<std::size_t>((second - 1) / 10);
        ASSERT_TRUE(eventually([&] { return console_->count("Ping response received") >= written; }))
            << "ping " << written << " unanswered at second " << second;
    }
    ASSERT_TRUE(console_->wait_for("Ping response received, service is healthy\n"));
    EXPECT_EQ(get_service_health().value()["healthy"], true);
    EXPECT_LT(get_service_health().value()["last_heartbeat_secs"].get<int>(), 15);
    EXPECT_EQ(console_->count("WARNING"), 0u);
    stop_moving_the_clock();

    script("out banner\nhang\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    clock_->advance(29s);
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    EXPECT_EQ(get_service_health().value()["healthy"], true);
    clock_->advance(2250ms);
    ASSERT_TRUE(console_->wait_for("WARNING: Backend service appears unhealthy (no heartbeat for 31.25s)\n"));
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    const json health = get_service_health().value();
    EXPECT_EQ(health["healthy"], false);
    EXPECT_EQ(health["last_heartbeat_secs"], 31);
}

TEST_F(EngineService, an_engine_that_ignores_exit_is_killed_after_five_seconds) {
    script("out banner\nhang\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    const std::uint32_t pid = running_service()->process.pid();
    // Once the three timers sleep, they have read the clock for their start and no longer do.
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    auto stopped = std::async(std::launch::async, [] { return stop_backend_service(); });
    // The timers end as the stop raises its signal, just before it sets its deadline; then the stop only reads the
    // clock, first for its deadline and then to compare with it, so two reads later the deadline is set.
    ASSERT_TRUE(eventually([&] { return clock_->sleepers_ahead() == 0; }));
    ASSERT_TRUE(clock_->wait_for_reads(2));
    clock_->advance(4900ms);
    EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout);
    clock_->advance(100ms);
    ASSERT_EQ(stopped.wait_for(testing::WAIT_BOUND), std::future_status::ready);
    EXPECT_TRUE(stopped.get().has_value());
    EXPECT_EQ(console_->count("Backend service did not stop in time, killing...\n"), 1u);
    EXPECT_EQ(console_->count("Backend service stopped gracefully\n"), 0u);
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the engine still runs";

    script("out banner\nserve\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    EXPECT_EQ(spawns_->load(), 2);
}

TEST_F(EngineService, a_dead_engine_fails_the_next_write_and_a_restart_brings_a_new_one) {
    script("out banner\nserve\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    const std::shared_ptr<BackendService> first = running_service();
    ASSERT_TRUE(first->process.ref().kill().has_value());
    // Gone for good once it has exited: its standard output may close a moment before its standard input does.
    const auto exited = first->process.wait_for_exit(testing::WAIT_BOUND);
    ASSERT_TRUE(exited.has_value() && *exited);
    ASSERT_TRUE(console_->wait_for("Backend service stdout reader ended\n"));
    auto lost = queue("lost", "ok", 10);
    ASSERT_TRUE(tick_until_ready(lost));
    EXPECT_EQ(lost.get().error(), "Failed to send request: Broken pipe");
    EXPECT_GE(console_->count("Failed to write request: Broken pipe\n"), 1u);

    const std::uint64_t restarts = state::service_stats_ref().restarts.load();
    auto restarted = std::async(std::launch::async, [&] { return restart_backend(surroundings_); });
    ASSERT_TRUE(eventually([&] {
        clock_->advance(50ms);
        return restarted.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_EQ(restarted.get().value(), "Backend service restarted successfully");
    EXPECT_EQ(console_->count("Manual restart requested...\n"), 1u);
    const std::shared_ptr<BackendService> second = running_service();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->process.pid(), first->process.pid());
    EXPECT_NE(second->last_heartbeat, first->last_heartbeat);
    EXPECT_NE(second->request_sender, first->request_sender);
    EXPECT_EQ(get_service_health().value()["stats"]["restarts"], restarts + 1);
    EXPECT_EQ(spawns_->load(), 2);
}

TEST_F(EngineService, requests_written_before_or_after_the_engine_closes_its_output_fail_instead_of_waiting) {
    const std::string go = folder_.file("go");
    // Alive, its standard input open but never read, until it closes its standard output: nothing ever answers.
    script("out banner\nwait-for " + go + "\nclose-out\nhang\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    auto written = queue("written", "ok", 10);
    clock_->advance(WRITER_TICK);
    // The writer sleeps again with its next tick ahead: it has written the request.
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    EXPECT_EQ(written.wait_for(0s), std::future_status::timeout);

    std::ofstream(go).put('\n');
    ASSERT_EQ(written.wait_for(testing::WAIT_BOUND), std::future_status::ready);
    EXPECT_EQ(written.get().error(), "Backend service stdout reader ended");
    auto later = queue("later", "ok", 10);
    ASSERT_TRUE(tick_until_ready(later));
    EXPECT_EQ(later.get().error(), "Backend service stdout reader ended");
    EXPECT_EQ(console_->count("Failed to write request"), 0u);
}

TEST_F(EngineService, a_restart_whose_start_fails_counts_and_leaves_no_service) {
    script("out banner\nserve\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    const std::uint64_t restarts = state::service_stats_ref().restarts.load();
    Surroundings missing = surroundings_;
    missing.engine_path = [] {
        return std::expected<std::string, std::string>(std::unexpected("CalyvexEngine not found at /nowhere"));
    };
    auto restarted = std::async(std::launch::async, [&] { return restart_backend(missing); });
    ASSERT_TRUE(eventually([&] {
        clock_->advance(50ms);
        return restarted.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_EQ(restarted.get().error(), "CalyvexEngine not found at /nowhere");
    EXPECT_EQ(get_service_health().error(), "Backend service not running");
    EXPECT_EQ(state::service_stats_ref().restarts.load(), restarts + 1);
}

TEST_F(EngineService, the_real_engine_answers_its_banner_pings_and_requests_and_stops_on_exit) {
    surroundings_.engine_path = [] {
        return std::expected<std::string, std::string>(std::string(CALYVEX_BIN_DIR) + "/calyvexEngine");
    };
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    auto version = queue("v", "version", 10);
    auto unknown = queue("u", "nope", 10);
    ASSERT_TRUE(tick_until_ready(unknown));
    ASSERT_TRUE(tick_until_ready(version));
    EXPECT_EQ(version.get().value(), json({{"Version", "0.1.0"}}));
    EXPECT_EQ(unknown.get().error(), "Unknown command: nope");
    EXPECT_EQ(console_->count("Backend service started: {\"Service\":\"calyvexEngine\",\"Version\":\"0.1.0\",\"Pid\":"),
              1u);
    // The pinger may queue its first ping after the writer's last tick so far, so the clock moves on until it goes.
    EXPECT_TRUE(eventually([&] {
        clock_->advance(WRITER_TICK);
        return console_->count("Backend response: {\"id\":\"ping_") == 1;
    }));
    stop_moving_the_clock();
    EXPECT_EQ(console_->count("Backend service stopped gracefully\n"), 1u);
}

TEST_F(EngineService, without_debug_the_answers_to_pings_keep_it_healthy_and_print_nothing) {
    surroundings_.show_pings = false;
    surroundings_.engine_path = [] {
        return std::expected<std::string, std::string>(std::string(CALYVEX_BIN_DIR) + "/calyvexEngine");
    };
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    // The timers take their start from the clock as it stands until all three sleep: the pings fall on whole tens of
    // seconds from here.
    ASSERT_TRUE(clock_->wait_for_sleepers(3));
    // Past the silence that makes it unhealthy, each ping answered before the clock moves on.
    const MonotonicTime started = clock_->now();
    for (int second = 1; second <= 35; ++second) {
        clock_->advance(1s);
        ASSERT_TRUE(clock_->wait_for_sleepers(3));
        if (second % 10 != 1)
            continue;
        const MonotonicTime pinged = started + std::chrono::seconds(second - 1);
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(running_service()->last_heartbeat->mutex);
            return running_service()->last_heartbeat->at >= pinged;
        })) << "the ping of second "
            << second - 1 << " unanswered";
    }
    EXPECT_EQ(get_service_health().value()["healthy"], true);
    auto version = queue("v", "version", 10);
    ASSERT_TRUE(tick_until_ready(version));
    EXPECT_EQ(console_->count("WARNING"), 0u);
    EXPECT_EQ(console_->count("ping"), 0u);
    EXPECT_EQ(console_->count("Backend response: {\"id\":\"v\""), 1u);
}

TEST(ServiceElapsed, shows_whole_seconds_and_only_the_fraction_that_is_there) {
    EXPECT_EQ(format_elapsed(31250ms), "31.25s");
    EXPECT_EQ(format_elapsed(40s), "40s");
    EXPECT_EQ(format_elapsed(30s + 1ns), "30.000000001s");
}

TEST_F(EngineService, a_deeply_nested_line_is_no_response_and_the_service_goes_on) {
    // A response whose data nests a hundred thousand arrays deep, written in pieces as an engine would stream it.
    script(
        "out banner\nout-raw {\"id\":\"deep\",\"success\":true,\"data\":\nrepeat 10000 out-raw [[[[[[[[[[\n"
        "repeat 10000 out-raw ]]]]]]]]]]\nout ,\"error\":null}\nserve\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    auto answered = queue("after", "ok", 10);
    ASSERT_TRUE(tick_until_ready(answered));
    EXPECT_EQ(answered.get().value(), "ok");
    EXPECT_TRUE(
        console_->wait_for("Backend response: {\"id\":\"after\",\"success\":true,\"data\":\"ok\",\"error\":null}\n"));
}

TEST_F(EngineService, a_line_without_end_ends_the_reader_with_a_clear_error) {
    // Seventeen MiB without a line feed, more than any service line may hold.
    script("out banner\nrepeat 17408 out-raw " + std::string(1024, 'x') + "\nhang\n");
    ASSERT_TRUE(start_backend_service(surroundings_).has_value());
    EXPECT_TRUE(console_->wait_for("Backend service line longer than 16777216 bytes\n"));
    EXPECT_TRUE(console_->wait_for("Backend service stdout reader ended\n"));
}

}  // namespace
}  // namespace calyvex::engine
