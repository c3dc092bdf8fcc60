#include "explorer/item_batches.h"

#include <utility>

#include "framework/runtime.h"

namespace calyvex::explorer {

ItemBatches::ItemBatches(EmitEvent emit, std::string extraction_id, std::chrono::milliseconds pause)
    : emit_(std::move(emit)),
      extraction_id_(std::move(extraction_id)),
      pause_(pause),
      sender_([this] { wait_and_send(); }) {}

ItemBatches::~ItemBatches() {
    finish();
}

void ItemBatches::add(nlohmann::json item, std::size_t text_bytes) {
    std::lock_guard lock(mutex_);
    if (finished_) {
        return;
    }
    held_.push_back(std::move(item));
    held_bytes_ += text_bytes;
    ++taken_;
    if (held_.size() >= MAX_ITEMS || held_bytes_ >= MAX_BYTES) {
        send_held_locked();
    } else if (held_.size() == 1) {
        changed_.notify_all();
    }
}

void ItemBatches::send_after_items(const std::string& event, const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    send_held_locked();
    emit_(event, payload);
}

void ItemBatches::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        send_held_locked();
        finished_ = true;
    }
    changed_.notify_all();
    sender_.join();
}

std::size_t ItemBatches::items_taken() {
    std::lock_guard lock(mutex_);
    return taken_;
}

void ItemBatches::send_held_locked() {
    if (held_.empty()) {
        return;
    }
    nlohmann::json items = std::exchange(held_, nlohmann::json::array());
    held_bytes_ = 0;
    emit_("extract-items", {{"extractionId", extraction_id_}, {"items", std::move(items)}});
}

// Items wait at most one pause after the first of them arrived, however long the engine takes for the next line.
void ItemBatches::wait_and_send() {
    std::unique_lock lock(mutex_);
    while (!finished_) {
        changed_.wait(lock, [&] { return finished_ || !held_.empty(); });
        if (finished_) {
            break;
        }
        changed_.wait_for(lock, pause_, [&] { return finished_; });
        // On this thread of its own, a batch that cannot be sent is reported rather than ending the program.
        framework::runtime::run_reporting_failure([&] { send_held_locked(); }, "item batch not sent");
    }
}

}  // namespace calyvex::explorer
