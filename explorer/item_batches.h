#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "explorer/extract_progress_reader.h"

namespace calyvex::explorer {

// Sends a run's items to the page as "extract-items" events of many items each ({extractionId, items}): one page
// script per batch instead of one per item, so a folder of tens of thousands of items costs the page a few hundred
// deliveries. Held items go out when the batch is full, when they have waited `pause` (also while the engine is
// quiet, from a thread of the batcher's own), before anything else the run sends (`before_other_event`), and at
// `finish`, so the order of the run's events stays the order of its lines. Safe to call from any thread.
class ItemBatches {
  public:
    static constexpr std::size_t MAX_ITEMS = 1000;
    static constexpr std::size_t MAX_BYTES = 4u << 20;
    static constexpr std::chrono::milliseconds PAUSE{50};

    ItemBatches(EmitEvent emit, std::string extraction_id, std::chrono::milliseconds pause = PAUSE);
    ItemBatches(const ItemBatches&) = delete;
    ItemBatches& operator=(const ItemBatches&) = delete;
    ~ItemBatches();

    // `text_bytes` is the length of the item's line, which bounds a batch's size.
    void add(nlohmann::json item, std::size_t text_bytes);
    // Sends `event` after every item held before it.
    void send_after_items(const std::string& event, const nlohmann::json& payload);
    // Sends what is held and stops the batcher's thread; nothing is held or sent afterwards.
    void finish();
    // How many items `add` took, sent or still held.
    std::size_t items_taken();

  private:
    void send_held_locked();
    void wait_and_send();

    const EmitEvent emit_;
    const std::string extraction_id_;
    const std::chrono::milliseconds pause_;
    std::mutex mutex_;
    std::condition_variable changed_;
    nlohmann::json held_ = nlohmann::json::array();
    std::size_t held_bytes_ = 0;
    std::size_t taken_ = 0;
    bool finished_ = false;
    std::thread sender_;
};

}  // namespace calyvex::explorer
