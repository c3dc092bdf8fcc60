/*
 * A mutex-guarded queue. Senders append until close, and the receiver drains everything at once.
 * close discards what is still queued, so later sends return false.
 */
#include "engine/backend_service.h"

namespace calyvex::engine {

bool RequestChannel::send(QueuedServiceRequest item) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    items_.push_back(std::move(item));
    return true;
}

std::deque<QueuedServiceRequest> RequestChannel::take_all() {
    std::lock_guard lock(mutex_);
    return std::exchange(items_, {});
}

void RequestChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
}

}  // namespace calyvex::engine
