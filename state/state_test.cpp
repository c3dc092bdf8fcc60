/*
 * Checks the process-wide singletons: their first values, that every thread gets the same object,
 * that a held try-locked object reports busy to another thread, and FileEntry's JSON form.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "state/backend_service_slot.h"
#include "state/cancelled_detections.h"
#include "state/close_confirmation_flag.h"
#include "state/detection_cache.h"
#include "state/service_stats.h"

namespace calyvex::state {
namespace {

TEST(ProcessWideState, first_use_answers_the_initial_values) {
    // This holds only if no earlier test in the process wrote to these singletons, and the cancel
    // set has no removal, so "det-1" added further down stays for the rest of the run.
    EXPECT_FALSE(detection_cache_ref().try_lock()->value().has_value());
    EXPECT_EQ(backend_service_slot_ref().read().service(), nullptr);
    EXPECT_FALSE(close_confirmation_flag_ref().load());
    ServiceStats& stats = service_stats_ref();
    for (auto* counter : {&stats.total_requests, &stats.successful_requests, &stats.failed_requests,
                          &stats.total_response_time_ms, &stats.restarts})
        EXPECT_EQ(counter->load(), 0u);
    EXPECT_TRUE(detection_cancel_set_ref().try_lock()->value().empty());
}

TEST(ProcessWideState, every_thread_gets_the_same_object) {
    std::vector<std::future<const void*>> seen;
    for (int i = 0; i < 8; ++i)
        seen.push_back(std::async(std::launch::async, [] { return static_cast<const void*>(&service_stats_ref()); }));
    for (auto& s : seen)
        EXPECT_EQ(s.get(), &service_stats_ref());
}

TEST(ProcessWideState, a_held_cache_or_cancel_set_is_busy_at_once_for_others) {
    auto held_cache = detection_cache_ref().try_lock();
    ASSERT_TRUE(held_cache);
    held_cache->value() = CachedDetection{{FileEntry{"a.ics", "/x/a.ics", 1, 2}}, std::chrono::system_clock::now()};
    // The probe runs on another thread because calling try_lock on a std::mutex the calling thread
    // already owns is undefined behaviour.
    EXPECT_FALSE(std::async(std::launch::async, [] { return detection_cache_ref().try_lock().has_value(); }).get());

    auto held_set = detection_cancel_set_ref().try_lock();
    ASSERT_TRUE(held_set);
    EXPECT_FALSE(
        std::async(std::launch::async, [] { return detection_cancel_set_ref().try_lock().has_value(); }).get());
    held_set->value().insert("det-1");
    // Dropping the guard releases the mutex, so the try_lock on the next line succeeds and sees
    // the inserted id.
    held_set.reset();
    EXPECT_EQ(detection_cancel_set_ref().try_lock()->value().count("det-1"), 1u);

    held_cache.reset();
    auto again = detection_cache_ref().try_lock();
    ASSERT_TRUE(again && again->value());
    EXPECT_EQ(again->value()->entries.front().path, "/x/a.ics");
    // Empties the cache again so that later users of the singleton see its initial state.
    again->value().reset();
}

TEST(ProcessWideState, file_entry_keeps_its_field_order_and_writes_null_for_absent_numbers) {
    // The absent size comes out as null, and ordered_json keeps the fields in insertion order:
    // name, path, size, last_modified.
    nlohmann::ordered_json j = FileEntry{"a.ics", "/x/a.ics", std::nullopt, 7};
    EXPECT_EQ(j.dump(), R"({"name":"a.ics","path":"/x/a.ics","size":null,"last_modified":7})");
}

}  // namespace
}  // namespace calyvex::state
