/*
 * Finds file records under the folders from detection_roots, reports them through the caller's
 * DetectionSurroundings and caches the completed list. A fresh cached list answers at once.
 * Otherwise each root gets a progress event and a stat check, then a two-level walk through
 * detect_dir; its records are dropped when an earlier root already gave their path, and the rest
 * are emitted and kept. Cancellation is read from the shared cancel set by is_key_marked in three
 * places: before each root, inside the walk's stop rule, and once after the last root. The window
 * overload takes only the emitter from the window's application and keeps the default environment,
 * clock and console.
 */
#include "discovery/detection.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <unordered_set>

#include "discovery/detection_cancel.h"
#include "discovery/detection_roots.h"
#include "discovery/file_entry_value.h"
#include "discovery/folder_walk.h"
#include "framework/app.h"
#include "platform/utf8.h"

namespace calyvex::discovery {
namespace {

// Levels below a root that the walk still enters: with the root at level 0, a file in
// Documents/x/y is found but one in Documents/x/y/z is not.
constexpr int ROOT_WALK_DEPTH = 2;

// Both cancel points go through here, so a cancelled run always logs the same console line and
// fails with the same text the page sees.
framework::Result<nlohmann::json> cancelled(const DetectionSurroundings& around) {
    around.console("Detection cancelled by user");
    return framework::fail("Detection cancelled");
}

}  // namespace

// The line and its break are joined first and written with a single fwrite call.
void write_to_standard_error(const std::string& line) {
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// The stop rule reads the shared cancel set each time the walk asks, so a cancel sent from another
// thread mid-walk ends the walk at its next check.
void detect_dir(const std::string& folder, std::vector<state::FileEntry>& list, int depth, int maximum,
                const std::string& detection_id) {
    walk_folder(folder, list, depth,
                WalkRules{.max_depth = maximum, .skip_system_folders = true, .stop = [&detection_id] {
                              return is_key_marked(detection_id);
                          }});
}

framework::Result<nlohmann::json> detect_outlook_pst_files(const std::string& detection_id,
                                                           const DetectionSurroundings& around) {
    // The cache is consulted before any cancel check, so a fresh cached list answers even an id
    // that was already cancelled, and it sends no events.
    if (auto cached = cached_detection_results(around.clock)) {
        around.console("Using cached PST file detection results");
        return file_entries_to_value(*cached);
    }
    around.console("Starting comprehensive PST file detection...");
    // Roots come from around.env on every run, so tests can give their own environment and the
    // process's variables are read afresh.
    const std::vector<std::string> roots = detection_roots(around.env);
    const std::size_t total = roots.size();
    around.console("Searching " + std::to_string(total) + " paths for PST files...");

    std::unordered_set<std::string> seen;
    std::vector<state::FileEntry> result;
    // Counting from 1 makes number the "current" value of the progress event and the n in the
    // "[n/total]" prefix; the root itself is at number - 1. With zero roots the loop is skipped
    // and an empty list completes and is cached.
    for (std::size_t number = 1; number <= total; ++number) {
        if (is_key_marked(detection_id)) {
            return cancelled(around);
        }
        const std::string& root = roots[number - 1];
        // The lossy text is used only in messages; the stat call and the walk use the root's
        // original bytes.
        const std::string root_text = platform::utf8_lossy(root);
        around.console("[" + std::to_string(number) + "/" + std::to_string(total) + "] Scanning: " + root_text);
        // Progress is sent before the existence check, so a missing root still counts: with the
        // fixture's nine roots, roots 3, 7 and 8 are absent yet still get events 3, 7 and 8.
        around.emit("detect-progress", {{"detectionId", detection_id},
                                        {"current", number},
                                        {"total", total},
                                        {"message", "Scanning: " + root_text}});
        struct stat metadata {};
        // A missing root is logged and skipped, not an error.
        if (::stat(root.c_str(), &metadata) != 0) {
            around.console("  Path does not exist: " + root_text);
            continue;
        }
        std::vector<state::FileEntry> found;
        // A fresh list for each root, so the duplicate check below sees only this root's finds.
        detect_dir(root, found, 0, ROOT_WALK_DEPTH, detection_id);
        for (state::FileEntry& entry : found) {
            // Roots overlap: root 1 is Documents/Outlook Files and root 4 is Documents, whose walk
            // enters Outlook Files one level down. So a file found under root 1 comes up again
            // under root 4 and is dropped here.
            if (!seen.insert(entry.path).second) {
                continue;  // an earlier root gave this path already
            }
            around.emit("detect-item", {{"detectionId", detection_id}, {"item", file_entry_to_value(entry)}});
            result.push_back(std::move(entry));
        }
    }
    // The walk ends quietly on a cancel and keeps its partial finds, so without this check a
    // cancel during the last root's walk would succeed and cache a partial list.
    if (is_key_marked(detection_id)) {
        return cancelled(around);
    }
    around.console("Detection complete: Found " + std::to_string(result.size()) + " unique PST files");
    // Only a run that reaches this point stores its list; every cancelled path has already
    // returned.
    store_detection_cache(result, around.clock);
    return file_entries_to_value(result);
}

framework::Result<nlohmann::json> detect_outlook_pst_files(const framework::WindowHandle& window,
                                                           const std::string& detection_id) {
    DetectionSurroundings around;
    // Only the emitter is replaced; env, clock and console keep their defaults. The application
    // handle is captured by value so the emitter does not depend on the window argument after this
    // call.
    around.emit = [app = window.app()](const std::string& event, const nlohmann::json& payload) {
        app.emit(event, payload);
    };
    return detect_outlook_pst_files(detection_id, around);
}

}  // namespace calyvex::discovery
