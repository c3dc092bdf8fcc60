/*
 * Spawns the engine with --service, takes its pipes, and hands them to separate tasks: a stdout
 * reader, an optional stderr reader, a request writer, a health monitor and a pinger. These tasks
 * share the request channel, the pending-response table, the last-heartbeat stamp, the health flag
 * and one stop signal, which are also stored in the BackendService placed in the slot once every
 * task is running.
 */
#include "engine/service_start.h"

#include <cstdio>

#include "engine/service_tasks.h"
#include "framework/runtime.h"
#include "state/backend_service_slot.h"

namespace calyvex::engine {

namespace runtime = framework::runtime;

std::expected<void, std::string> start_backend_service(const Surroundings& surroundings) {
    // The write lock is held to the end, so concurrent starts are serialised and a start after a
    // successful one returns at once.
    auto slot = state::backend_service_slot_ref().write();
    if (slot.service())
        return {};
    auto engine_path = surroundings.engine_path();
    if (!engine_path)
        return std::unexpected(engine_path.error());
    // Empty request bytes give the child a standard-input pipe that stays open for the service's whole life.
    auto child = surroundings.spawn({*engine_path, {"--service"}, std::string()});
    if (!child)
        return std::unexpected("Failed to start backend service: " + child.error());
    platform::UniqueFd stdin_writer = child->take_stdin();
    if (!stdin_writer.valid())
        return std::unexpected(std::string("Failed to get backend service stdin"));
    platform::UniqueFd stdout_reader = child->take_stdout();
    if (!stdout_reader.valid())
        return std::unexpected(std::string("Failed to get backend service stdout"));
    platform::UniqueFd stderr_reader = child->take_stderr();

    auto channel = std::make_shared<RequestChannel>();
    auto pending = std::make_shared<PendingResponses>();
    auto last_heartbeat = std::make_shared<LastHeartbeat>();
    // Stamped now, so the first health checks measure the engine's age from its start.
    last_heartbeat->at = surroundings.clock->now();
    auto healthy = std::make_shared<std::atomic<bool>>(true);
    const ServiceTaskContext context{surroundings.clock, std::make_shared<StopSignal>(), surroundings.console,
                                     surroundings.show_pings};

    // Each descriptor is moved out of its shared holder when its task runs, leaving that task its
    // sole owner.
    runtime::spawn([stream = std::make_shared<platform::UniqueFd>(std::move(stdout_reader)), last_heartbeat, pending,
                    context] { service_stdout_reader(std::move(*stream), last_heartbeat, pending, context); });
    // Without a stderr pipe no stderr reader is started; the service still starts.
    if (stderr_reader.valid()) {
        runtime::spawn([stream = std::make_shared<platform::UniqueFd>(std::move(stderr_reader)), context] {
            service_stderr_reader(std::move(*stream), context);
        });
    }
    runtime::spawn([stream = std::make_shared<platform::UniqueFd>(std::move(stdin_writer)), channel, pending, context] {
        service_request_writer(std::move(*stream), channel, pending, context);
    });
    runtime::spawn([last_heartbeat, healthy, context] { service_health_monitor(last_heartbeat, healthy, context); });
    runtime::spawn([channel, context] { service_pinger(channel, context); });

    // The slot is filled last, so every earlier failure returns with it empty; the stop signal in
    // context is the one the service keeps as stopped.
    slot.service() =
        std::make_shared<BackendService>(BackendService{std::move(*child), channel, last_heartbeat, healthy,
                                                        context.stopped, surroundings.clock, surroundings.console});
    surroundings.console("Enhanced backend service initialized successfully\n");
    return {};
}

std::expected<void, std::string> start_backend_service() {
    return start_backend_service(Surroundings{});
}

void start_backend_on_setup() {
    if (auto started = start_backend_service(); !started)
        std::fprintf(stderr, "Failed to start backend service: %s\n", started.error().c_str());
}

}  // namespace calyvex::engine
