#pragma once

// The long-running engine service: its request channel, the answers it waits for and its heartbeat.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/service_clock.h"
#include "engine/service_protocol.h"
#include "engine/surroundings.h"
#include "platform/process.h"

namespace calyvex::engine {

// One item of the request channel: the request, the sending end of its outcome, when it was queued, and the
// writer's sort key (the same number as the request's priority).
struct QueuedServiceRequest {
    ServiceRequest request;
    std::promise<ServiceOutcome> waiter;
    MonotonicTime queued_at;
    std::uint8_t priority = 0;
};

// The service's request channel: unbounded, many senders, one receiver (the request writer). Sending never waits.
class RequestChannel {
  public:
    // Queues the item; false (the item dropped) once the receiver has gone.
    bool send(QueuedServiceRequest item);
    // Everything queued so far, in queue order.
    std::deque<QueuedServiceRequest> take_all();
    // The receiver goes: later sends fail.
    void close();

  private:
    std::mutex mutex_;
    std::deque<QueuedServiceRequest> items_;
    bool closed_ = false;
};

// Request id to the waiter of the request written under it; at most one waiter per id. Once the standard-output
// reader has ended no answer can come, so no waiter is kept from then on.
struct PendingResponses {
    std::mutex mutex;
    std::map<std::string, std::promise<ServiceOutcome>> waiters;
    bool answers_ended = false;
};

// The time of the service's latest sign of life.
struct LastHeartbeat {
    std::mutex mutex;
    MonotonicTime at;
};

// The running engine service, held in BACKEND_SERVICE from its start to its stop.
struct BackendService {
    platform::ChildProcess process;
    std::shared_ptr<RequestChannel> request_sender;
    std::shared_ptr<LastHeartbeat> last_heartbeat;
    std::shared_ptr<std::atomic<bool>> service_healthy;
    // Raised by the stop; the service's timers end at their next wake-up.
    std::shared_ptr<StopSignal> stopped;
    std::shared_ptr<ServiceClock> clock;
    Console console;
};

}  // namespace calyvex::engine
