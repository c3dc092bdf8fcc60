#pragma once

// The tasks that keep the engine service running: the request writer, the readers of its output, the health
// monitor and the pinger.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "engine/backend_service.h"
#include "platform/unique_fd.h"

namespace calyvex::engine {

// The request writer's tick, and the most requests it writes in one.
inline constexpr std::chrono::milliseconds WRITER_TICK{10};
inline constexpr std::size_t WRITER_BATCH = 10;
// The health monitor's and the pinger's intervals, and the silence after which the service counts as unhealthy.
inline constexpr std::chrono::seconds HEALTH_CHECK_INTERVAL{5};
inline constexpr std::chrono::seconds PING_INTERVAL{10};
inline constexpr std::chrono::seconds HEARTBEAT_TIMEOUT{30};

// The longest service line the readers take: the engine's lines are a few hundred bytes, and its own bound on a request
// line is 1 MiB. A longer line ends the reader (and, its pipe closed, the service) instead of growing the shell.
inline constexpr std::size_t SERVICE_LINE_LIMIT = std::size_t{16} << 20;

// The ids of the pinger's requests start with this.
inline constexpr std::string_view PING_ID_PREFIX = "ping_";

// What every task of one service shares: its clock, its stop signal and its console, and whether the console shows
// the answers to pings.
struct ServiceTaskContext {
    std::shared_ptr<ServiceClock> clock;
    std::shared_ptr<StopSignal> stopped;
    Console console;
    bool show_pings = false;
};

// Shows the banner, then every line (the answers to pings only when the context says so), and acts on responses (their
// waiters), heartbeats and progress lines; ends at the end of the stream, a read error, a line that is not UTF-8, or a
// line longer than SERVICE_LINE_LIMIT (saying so on the console). As it ends, every request still waiting, and every
// one written later, fails: nothing can answer them any more.
void service_stdout_reader(platform::UniqueFd stream, std::shared_ptr<LastHeartbeat> last_heartbeat,
                           std::shared_ptr<PendingResponses> pending, ServiceTaskContext context);

// Shows every line of the engine's standard error; ends silently at the end of the stream.
void service_stderr_reader(platform::UniqueFd stream, ServiceTaskContext context);

// Every tick, writes at most WRITER_BATCH queued requests in priority order (highest first, queue order among
// equals) and keeps the rest ahead of later ones. After the stop it writes what was queued and ends.
void service_request_writer(platform::UniqueFd stream, std::shared_ptr<RequestChannel> channel,
                            std::shared_ptr<PendingResponses> pending, ServiceTaskContext context);

// Every HEALTH_CHECK_INTERVAL, sets the flag to whether the last sign of life is under HEARTBEAT_TIMEOUT old, and
// warns when it is not.
void service_health_monitor(std::shared_ptr<LastHeartbeat> last_heartbeat,
                            std::shared_ptr<std::atomic<bool>> service_healthy, ServiceTaskContext context);

// Queues a ping at once and then every PING_INTERVAL; nobody waits for its answer.
void service_pinger(std::shared_ptr<RequestChannel> channel, ServiceTaskContext context);

// An elapsed time as the warning shows it: whole seconds, the fraction's digits only when there is one, then "s".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace calyvex::engine
