// The time a run took, for its closing log line.

#pragma once

#include <chrono>
#include <string>

namespace calyvex::calendar_engine::commands {

// Measures a run for its closing log line.
class RunTimer {
  public:
    // "123 ms"
    std::string elapsed_text() const {
        const auto elapsed = std::chrono::steady_clock::now() - started_;
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + " ms";
    }

  private:
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace calyvex::calendar_engine::commands
