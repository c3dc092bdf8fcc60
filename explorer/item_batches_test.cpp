#include "explorer/item_batches.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace calyvex::explorer {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What a batcher sent, in order: the event name and, for a batch, its item count.
struct Sent {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::size_t>> events;

    EmitEvent emit() {
        return [this](const std::string& event, const json& payload) {
            std::lock_guard lock(mutex);
            events.emplace_back(event, payload.contains("items") ? payload.at("items").size() : 0);
        };
    }
};

// A pause of an hour never runs out in a test, so every batch below was cut by its size or by another event.
constexpr auto NEVER = std::chrono::milliseconds(std::chrono::hours(1));

TEST(ItemBatches, cuts_full_batches_sends_them_before_other_events_and_the_rest_at_finish) {
    Sent sent;
    ItemBatches batches(sent.emit(), "extract_1", NEVER);
    for (int i = 0; i < 2500; ++i) {
        batches.add(json{{"Id", std::to_string(i)}}, 20);
    }
    batches.send_after_items("extract-progress", {{"extractionId", "extract_1"}});
    batches.add(json{{"Id", "late"}}, 20);
    batches.add(json{{"Id", "huge"}}, ItemBatches::MAX_BYTES);
    batches.add(json{{"Id", "last"}}, 20);
    batches.finish();
    batches.add(json{{"Id", "after"}}, 20);

    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"extract-items", 1000}, {"extract-items", 1000}, {"extract-items", 500},
        {"extract-progress", 0}, {"extract-items", 2},    {"extract-items", 1},
    };
    EXPECT_EQ(sent.events, expected);
}

TEST(ItemBatches, sends_held_items_after_the_pause_while_nothing_else_arrives) {
    Sent sent;
    std::mutex mutex;
    std::condition_variable arrived;
    bool got = false;
    const EmitEvent emit = [&](const std::string& event, const json& payload) {
        sent.emit()(event, payload);
        std::lock_guard lock(mutex);
        got = true;
        arrived.notify_all();
    };
    ItemBatches batches(emit, "extract_1", 1ms);
    batches.add(json{{"Id", "only"}}, 20);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return got; }));
}

}  // namespace
}  // namespace calyvex::explorer
