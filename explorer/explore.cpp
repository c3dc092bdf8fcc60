/*
 * Runs the engine once per call, without tracking, either to explore a file or to extract one
 * attachment. Each finished run becomes an answer by the result convention. Only exploring writes
 * a starting line and a timing line on standard error.
 */
#include "explorer/explore.h"

#include <chrono>
#include <cstdio>

#include "engine/engine_run.h"
#include "engine/run_result.h"

namespace calyvex::explorer {
namespace {

void write_console_line(const std::string& line) {
    const std::string text = line + "\n";
    // Writes the line with its newline in a single fwrite call.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Formats elapsed steady-clock time as seconds with two decimals; for example, 1234 ms gives
// "1.23".
std::string seconds_with_two_decimals(std::chrono::steady_clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::chrono::duration<double>(elapsed).count());
    return text;
}

}  // namespace

std::expected<nlohmann::json, std::string> pst_explore(const std::string& pst_file_path) {
    const auto started = std::chrono::steady_clock::now();
    write_console_line("🔍 Starting pst_explore for: " + pst_file_path);
    // A lookup or spawn failure returns here, before the timing line, so a failed start prints
    // only the starting line.
    auto run = engine::run_engine({{"explore", pst_file_path}});
    if (!run) {
        return std::unexpected(run.error());
    }
    write_console_line(
        "⏱️  pst_explore took: " + seconds_with_two_decimals(std::chrono::steady_clock::now() - started) +
        "s (spawned new process)");
    return engine::run_result(*run);
}

std::expected<nlohmann::json, std::string> pst_extract_attachment(const std::string& pst_file_path,
                                                                  const std::string& message_id,
                                                                  std::int32_t attachment_index) {
    auto run =
        engine::run_engine({{"extract-attachment", pst_file_path, message_id, std::to_string(attachment_index)}});
    if (!run) {
        return std::unexpected(run.error());
    }
    return engine::run_result(*run);
}

}  // namespace calyvex::explorer
