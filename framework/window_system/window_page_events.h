#pragma once

// The events about its window that a page receives.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/window_system/window_event.h"

namespace calyvex::framework {

// The events that a window's own page receives about its window. The interface listens to them by these names.
inline constexpr const char* WINDOW_RESIZED_EVENT = "window:resized";        // {width, height}, logical pixels
inline constexpr const char* WINDOW_DRAG_OVER_EVENT = "window:drag-over";    // {paths, position: {x, y}}
inline constexpr const char* WINDOW_DRAG_LEAVE_EVENT = "window:drag-leave";  // null
inline constexpr const char* WINDOW_DRAG_DROP_EVENT = "window:drag-drop";    // {paths, position: {x, y}}
inline constexpr const char* WINDOW_DOWNLOAD_FINISHED_EVENT = "window:download-finished";  // {name, path}
inline constexpr const char* WINDOW_DOWNLOAD_FAILED_EVENT = "window:download-failed";      // {name, error}

struct PageEvent {
    std::string name;
    nlohmann::json payload;
};

// The page event that a window event becomes, or nothing for events that the page does not see.
std::optional<PageEvent> page_event_of(const WindowEvent& event);

}  // namespace calyvex::framework
