#include "engine/service_tasks.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/line_reader.h"
#include "platform/utf8.h"

namespace calyvex::engine {
namespace {

using namespace std::chrono_literals;

void store_sign_of_life(LastHeartbeat& last_heartbeat, ServiceClock& clock) {
    const MonotonicTime now = clock.now();
    std::lock_guard lock(last_heartbeat.mutex);
    last_heartbeat.at = now;
}

// A write to an engine that has gone must fail as EPIPE rather than end the shell (tests do not ignore SIGPIPE).
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, nullptr);
    }
    // Takes away the SIGPIPE that a failed write left pending on this thread.
    void discard_pending() {
        const timespec none{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
        }
    }

  private:
    sigset_t pipe_;
};

// Writes all bytes; fails with the system's description (a write that takes no byte counts as failed).
std::expected<void, std::string> write_all(int fd, std::string_view bytes, SigpipeBlocked& sigpipe) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : EIO;
            sigpipe.discard_pending();
            return std::unexpected(std::string(std::strerror(error)));
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

// What the console shows, and every waiter then receives, when the engine's standard output ends: no request
// written to the engine before or after can be answered any more.
constexpr std::string_view ANSWERS_ENDED = "Backend service stdout reader ended";

// Fails the waiters of every written request, and of every later one, once the reader has ended. The engine closes its
// standard output as it dies, and its standard input may still take a request a moment after: that request would
// otherwise wait for ever.
void end_answers(PendingResponses& pending) {
    std::lock_guard lock(pending.mutex);
    pending.answers_ended = true;
    for (auto& [id, waiter] : pending.waiters)
        waiter.set_value(std::unexpected(std::string(ANSWERS_ENDED)));
    pending.waiters.clear();
}

void fail_waiter(PendingResponses& pending, const std::string& id, const std::string& failure) {
    std::lock_guard lock(pending.mutex);
    const auto waiter = pending.waiters.find(id);
    if (waiter == pending.waiters.end())
        return;
    waiter->second.set_value(std::unexpected(failure));
    pending.waiters.erase(waiter);
}

void write_request(int fd, QueuedServiceRequest& item, PendingResponses& pending, const Console& console,
                   SigpipeBlocked& sigpipe) {
    const std::string& id = item.request.id;
    // A request nobody can answer keeps its waiter here; it is still written, so that a write to an engine that has
    // gone fails as such.
    std::optional<std::promise<ServiceOutcome>> unanswerable;
    if (item.request.command != "ping") {
        std::lock_guard lock(pending.mutex);
        if (pending.answers_ended)
            unanswerable = std::move(item.waiter);
        else
            pending.waiters.insert_or_assign(id, std::move(item.waiter));
    }
    const auto fail = [&](const std::string& failure) {
        if (unanswerable)
            unanswerable->set_value(std::unexpected(failure));
        else
            fail_waiter(pending, id, failure);
    };
    const auto text = serialize_service_request(item.request);
    if (!text) {
        console("Failed to serialize request: " + text.error() + "\n");
        fail("Failed to serialize request: " + text.error());
        return;
    }
    if (auto written = write_all(fd, *text, sigpipe); !written) {
        console("Failed to write request: " + written.error() + "\n");
        fail("Failed to send request: " + written.error());
        return;
    }
    if (auto written = write_all(fd, "\n", sigpipe); !written) {
        console("Failed to write newline: " + written.error() + "\n");
    }
    // The descriptor is unbuffered: every request reaches the engine with its write, so there is nothing to flush.
    if (unanswerable)
        unanswerable->set_value(std::unexpected(std::string(ANSWERS_ENDED)));
}

}  // namespace

void service_stdout_reader(platform::UniqueFd stream, std::shared_ptr<LastHeartbeat> last_heartbeat,
                           std::shared_ptr<PendingResponses> pending, ServiceTaskContext context) {
    bool banner_seen = false;
    const platform::LinesEnd end = platform::read_lines(
        std::move(stream),
        [&](std::string_view line) {
            const bool utf8 = platform::is_valid_utf8(line);
            if (!std::exchange(banner_seen, true)) {
                if (utf8)
                    context.console("Backend service started: " + std::string(line) + "\n");
                return true;
            }
            if (!utf8)
                return false;
            auto response = parse_service_response(line);
            const ServiceLineKind kind = response ? ServiceLineKind::Other : classify_service_line(line);
            const bool ping_answer =
                response ? response->id.starts_with(PING_ID_PREFIX) : kind == ServiceLineKind::Heartbeat;
            if (!ping_answer || context.show_pings)
                context.console("Backend response: " + std::string(line) + "\n");
            if (response) {
                store_sign_of_life(*last_heartbeat, *context.clock);
                std::lock_guard lock(pending->mutex);
                const auto waiter = pending->waiters.find(response->id);
                if (waiter != pending->waiters.end()) {
                    waiter->second.set_value(outcome_of_response(*response));
                    pending->waiters.erase(waiter);
                }
                return true;
            }
            switch (kind) {
                case ServiceLineKind::Heartbeat:
                    store_sign_of_life(*last_heartbeat, *context.clock);
                    if (context.show_pings)
                        context.console("Ping response received, service is healthy\n");
                    break;
                case ServiceLineKind::Progress:
                    context.console("Progress: " + std::string(line) + "\n");
                    break;
                default:
                    break;
            }
            return true;
        },
        SERVICE_LINE_LIMIT);
    end_answers(*pending);
    if (end == platform::LinesEnd::LineTooLong)
        context.console("Backend service line longer than " + std::to_string(SERVICE_LINE_LIMIT) + " bytes\n");
    context.console(std::string(ANSWERS_ENDED) + "\n");
}

void service_stderr_reader(platform::UniqueFd stream, ServiceTaskContext context) {
    const auto end = platform::read_lines(
        std::move(stream),
        [&](std::string_view line) {
            if (!platform::is_valid_utf8(line))
                return false;
            context.console("Backend stderr: " + std::string(line) + "\n");
            return true;
        },
        SERVICE_LINE_LIMIT);
    if (end == platform::LinesEnd::LineTooLong)
        context.console("Backend service stderr line longer than " + std::to_string(SERVICE_LINE_LIMIT) + " bytes\n");
}

void service_request_writer(platform::UniqueFd stream, std::shared_ptr<RequestChannel> channel,
                            std::shared_ptr<PendingResponses> pending, ServiceTaskContext context) {
    SigpipeBlocked sigpipe;
    std::vector<QueuedServiceRequest> queue;
    MonotonicTime next_tick = context.clock->now();
    for (;;) {
        if (!context.stopped->raised())
            context.clock->sleep_until(next_tick, *context.stopped);
        next_tick += WRITER_TICK;
        for (QueuedServiceRequest& item : channel->take_all())
            queue.push_back(std::move(item));
        if (queue.empty()) {
            if (context.stopped->raised()) {
                channel->close();
                return;
            }
            continue;
        }
        std::stable_sort(queue.begin(), queue.end(),
                         [](const auto& a, const auto& b) { return a.priority > b.priority; });
        const std::size_t batch = std::min(queue.size(), WRITER_BATCH);
        for (std::size_t i = 0; i < batch; ++i)
            write_request(stream.get(), queue[i], *pending, context.console, sigpipe);
        // What did not fit stays in front, in its sorted order, ahead of everything that arrives later.
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(batch));
    }
}

void service_health_monitor(std::shared_ptr<LastHeartbeat> last_heartbeat,
                            std::shared_ptr<std::atomic<bool>> service_healthy, ServiceTaskContext context) {
    MonotonicTime next_tick = context.clock->now();
    while (context.clock->sleep_until(next_tick, *context.stopped)) {
        next_tick += HEALTH_CHECK_INTERVAL;
        MonotonicTime last;
        {
            std::lock_guard lock(last_heartbeat->mutex);
            last = last_heartbeat->at;
        }
        const auto elapsed = context.clock->now() - last;
        const bool healthy = elapsed < HEARTBEAT_TIMEOUT;
        service_healthy->store(healthy);
        if (!healthy) {
            context.console("WARNING: Backend service appears unhealthy (no heartbeat for " +
                            format_elapsed(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)) + ")\n");
        }
    }
}

void service_pinger(std::shared_ptr<RequestChannel> channel, ServiceTaskContext context) {
    MonotonicTime next_tick = context.clock->now();
    while (context.clock->sleep_until(next_tick, *context.stopped)) {
        next_tick += PING_INTERVAL;
        const std::string id = std::string(PING_ID_PREFIX) + std::to_string(context.clock->unix_nanos());
        // The receiving end is never taken: nobody waits for the answer to a ping.
        (void)channel->send({{id, "ping", nlohmann::json::object(), 10}, {}, context.clock->now(), 10});
    }
}

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    std::string text = std::to_string(seconds.count());
    const long long fraction = (elapsed - seconds).count();
    if (fraction > 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 9 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + "s";
}

}  // namespace calyvex::engine
