/*
 * Maps a window event to the named event and JSON payload that the window's own page receives.
 * Resize, drag and download events have a page form; every other kind maps to nothing.
 */
#include "framework/window_system/window_page_events.h"

namespace calyvex::framework {
namespace {

// Drag-over and drop share this payload: the dragged paths plus the pointer position as {x, y}.
nlohmann::json drag_payload(const WindowEvent& event) {
    return {{"paths", event.paths}, {"position", {{"x", event.x}, {"y", event.y}}}};
}

}  // namespace

std::optional<PageEvent> page_event_of(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::Resized:
            return PageEvent{WINDOW_RESIZED_EVENT, {{"width", event.width}, {"height", event.height}}};
        case WindowEventKind::DragOver:
            return PageEvent{WINDOW_DRAG_OVER_EVENT, drag_payload(event)};
        case WindowEventKind::DragLeave:
            // Drag-leave carries no data, so its payload is JSON null.
            return PageEvent{WINDOW_DRAG_LEAVE_EVENT, nullptr};
        case WindowEventKind::Drop:
            return PageEvent{WINDOW_DRAG_DROP_EVENT, drag_payload(event)};
        case WindowEventKind::DownloadFinished:
            return PageEvent{WINDOW_DOWNLOAD_FINISHED_EVENT, {{"name", event.name}, {"path", event.path}}};
        case WindowEventKind::DownloadFailed:
            return PageEvent{WINDOW_DOWNLOAD_FAILED_EVENT, {{"name", event.name}, {"error", event.error}}};
        // CloseRequested, Destroyed, Moved, Focused and Blurred are not passed to the page.
        default:
            return std::nullopt;
    }
}

}  // namespace calyvex::framework
