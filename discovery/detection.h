#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "discovery/detection_cache.h"
#include "framework/result.h"
#include "framework/window.h"
#include "platform/folders.h"
#include "state/file_entry.h"

namespace calyvex::discovery {

// Sends one event with its payload; a failure to send is the sender's to ignore.
using EmitEvent = std::function<void(const std::string& event, const nlohmann::json& payload)>;
// Writes one line (without its line break) to the console.
using ConsoleLine = std::function<void(const std::string& line)>;

// Writes the line and a line break to standard error.
void write_to_standard_error(const std::string& line);

// What a detection run reads and where it reports; tests give their own.
struct DetectionSurroundings {
    platform::EnvLookup env = platform::process_env;
    WallClock clock = system_now;
    EmitEvent emit = [](const std::string&, const nlohmann::json&) {};
    ConsoleLine console = write_to_standard_error;
};

// The detection's walker: the folder scan's walk down to level `maximum`, with the system, recycle-bin, program
// and volume-information folders skipped as well, that stops as soon as `detection_id` is marked as cancelled (it
// asks before each listing and each entry) and keeps what it had found.
void detect_dir(const std::string& folder, std::vector<state::FileEntry>& list, int depth, int maximum,
                const std::string& detection_id);

// The command: a fresh cached list answers at once, without events. Otherwise walks each root of detection_roots
// two levels deep, sending "detect-progress" before each root and "detect-item" for each record whose path no
// earlier root gave, caches the list when the run completes and answers it as a JSON array of FileEntry objects.
// Fails only with "Detection cancelled" once `detection_id` is marked (tested before each root, during the walk and
// after the last root); a cancelled run caches nothing. Blocks the calling thread (a runtime task) for the walk.
framework::Result<nlohmann::json> detect_outlook_pst_files(const std::string& detection_id,
                                                           const DetectionSurroundings& around);

// The same, with the process's environment, the system clock and standard error, its events sent to every window of
// the calling window's application.
framework::Result<nlohmann::json> detect_outlook_pst_files(const framework::WindowHandle& window,
                                                           const std::string& detection_id);

}  // namespace calyvex::discovery
