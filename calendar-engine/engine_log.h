// The engine's log file: one per UTC day, each line appended whole, and never a reason for a run to
// fail.

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// The engine's log: one file per UTC day in the logs folder, engine-YYYY-MM-DD.log, continued in
// engine-YYYY-MM-DD.N.log once a file reaches 1 MiB. Each line is appended with one write(), so concurrent engines
// never interleave. A log that cannot be written never fails a run: the line is dropped.
class EngineLog {
  public:
    using Clock = std::function<std::int64_t()>;  // milliseconds since 1970, UTC

    // `command` names the run in every line. An empty folder disables the log.
    EngineLog(std::filesystem::path folder, std::string command, Clock clock);

    // Deletes the files beyond the 10 newest and those older than 14 days.
    void prune() const;

    void info(std::string_view message) const { write("INFO", message); }
    void warn(std::string_view message) const { write("WARN", message); }
    void error(std::string_view message) const { write("ERROR", message); }

  private:
    void write(std::string_view level, std::string_view message) const;
    std::filesystem::path file_for(std::int64_t now_millis) const;

    std::filesystem::path folder_;
    std::string command_;
    Clock clock_;
};

// "2024-05-02T08:15:30.123Z"
std::string utc_timestamp(std::int64_t millis);

}  // namespace calyvex::calendar_engine
