/*
 * Implements the window handle by forwarding to the shared application core, passing along the
 * window's slot. Most operations go through core_->window_op. Each hands it a lambda that calls
 * the matching window-system method with the window's id. close skips that path: it checks the
 * slot's alive flag itself and then calls request_close. emit parses the payload and hands it to
 * the core addressed by the slot's label.
 */
#include "framework/window.h"

#include "framework/app.h"
#include "framework/app_core.h"

namespace calyvex::framework {

WindowHandle::WindowHandle(std::shared_ptr<AppCore> core, std::shared_ptr<WindowSlot> slot)
    : core_(std::move(core)), slot_(std::move(slot)) {}

const std::string& WindowHandle::label() const {
    return slot_->label;
}
AppHandle WindowHandle::app() const {
    return AppHandle(core_);
}

// A closed window answers an error naming its label; otherwise the close is only requested from
// the core and succeeds at once.
Result<> WindowHandle::close() {
    if (!slot_->alive)
        return fail("window \"" + slot_->label + "\" is closed");
    core_->request_close(slot_);
    return {};
}

Result<> WindowHandle::destroy() {
    // The lambda ignores the window system and id it receives and destroys through the core's
    // destroy_window on this slot instead.
    return core_->window_op<void>(slot_, [this](WindowSystem&, WindowId) -> Result<> {
        core_->destroy_window(slot_);
        return {};
    });
}

// Each expansion defines one member that forwards to window_op<void>; `call` is written in terms
// of `id` and the member's own parameters, which [=] copies into the lambda, e.g. set_size(double
// w, double h) returns b.set_size(id, w, h).
#define CALYVEX_WINDOW_OP(signature, call)                                                          \
    Result<> WindowHandle::signature {                                                              \
        return core_->window_op<void>(slot_, [=](WindowSystem& b, WindowId id) { return b.call; }); \
    }

CALYVEX_WINDOW_OP(show(), show(id))
CALYVEX_WINDOW_OP(hide(), hide(id))
CALYVEX_WINDOW_OP(set_focus(), set_focus(id))
CALYVEX_WINDOW_OP(set_decorations(bool on), set_decorations(id, on))
CALYVEX_WINDOW_OP(set_shadow(bool on), set_shadow(id, on))
CALYVEX_WINDOW_OP(set_size(double w, double h), set_size(id, w, h))
CALYVEX_WINDOW_OP(set_min_size(double w, double h), set_min_size(id, w, h))
CALYVEX_WINDOW_OP(set_resizable(bool on), set_resizable(id, on))
CALYVEX_WINDOW_OP(center(), center(id))
CALYVEX_WINDOW_OP(minimize(), minimize(id))
CALYVEX_WINDOW_OP(maximize(), maximize(id))
CALYVEX_WINDOW_OP(unmaximize(), unmaximize(id))
CALYVEX_WINDOW_OP(start_dragging(), start_dragging(id))

#undef CALYVEX_WINDOW_OP

Result<bool> WindowHandle::is_maximized() {
    return core_->window_op<bool>(slot_, [](WindowSystem& b, WindowId id) { return b.is_maximized(id); });
}

Result<bool> WindowHandle::is_visible() {
    return core_->window_op<bool>(slot_, [](WindowSystem& b, WindowId id) { return b.is_visible(id); });
}

void WindowHandle::emit(const std::string& event, const std::string& payload_json) {
    // The core gets a pointer to this slot's label, so the event goes to this window only; parsing
    // happens here on the calling thread.
    core_->emit(&slot_->label, event, Json::parse(payload_json, nullptr, false));
}

}  // namespace calyvex::framework
