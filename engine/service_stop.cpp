#include "engine/service_stop.h"

#include "engine/backend_service.h"
#include "state/backend_service_slot.h"

namespace calyvex::engine {
namespace {

// How often the wait looks at the service's clock; short, so that a clock moved by hand is noticed quickly.
constexpr std::chrono::milliseconds EXIT_POLL{5};

}  // namespace

std::expected<void, std::string> stop_backend_service() {
    auto slot = state::backend_service_slot_ref().write();
    std::shared_ptr<BackendService> service = std::exchange(slot.service(), nullptr);
    if (!service)
        return {};
    ServiceClock& clock = *service->clock;
    // Held until the stop ends and never read: the engine's answer to "exit" matters to nobody.
    std::promise<ServiceOutcome> waiter;
    std::future<ServiceOutcome> held_answer = waiter.get_future();
    (void)service->request_sender->send(
        {{"exit", "exit", nlohmann::json::object(), 255}, std::move(waiter), clock.now(), 255});
    service->stopped->raise();

    const MonotonicTime deadline = clock.now() + STOP_GRACE;
    for (;;) {
        auto exited = service->process.wait_for_exit(EXIT_POLL);
        if (!exited) {
            service->console("Error waiting for backend service: " + exited.error() + "\n");
            break;
        }
        if (*exited) {
            service->console("Backend service stopped gracefully\n");
            break;
        }
        if (clock.now() >= deadline) {
            service->console("Backend service did not stop in time, killing...\n");
            (void)service->process.ref().kill();
            (void)service->process.wait_for_exit(std::chrono::milliseconds(-1));
            break;
        }
    }
    return {};
}

}  // namespace calyvex::engine
