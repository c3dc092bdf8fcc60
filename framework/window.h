#pragma once

// The handle to one window and its operations.

#include <memory>
#include <string>

#include "framework/result.h"

namespace calyvex::framework {

class AppCore;
class AppHandle;
struct WindowSlot;

// A handle to one window, safe to copy and to keep on any thread. Once its window is gone every operation answers
// an error; none crashes. Operations made off the main thread are queued onto it in order and wait for their
// outcome, except `close`, which is always queued and answers at once.
class WindowHandle {
  public:
    WindowHandle(std::shared_ptr<AppCore> core, std::shared_ptr<WindowSlot> slot);

    const std::string& label() const;
    // The application the window belongs to.
    AppHandle app() const;

    // Asks the window to close: the window-event hook sees CloseRequested first and may prevent it.
    Result<> close();
    // Destroys the window without asking anybody.
    Result<> destroy();
    Result<> show();
    Result<> hide();
    // Brings the window to the front with the keyboard focus; a hidden window stays hidden.
    Result<> set_focus();
    Result<> set_decorations(bool on);
    Result<> set_shadow(bool on);
    Result<> set_size(double width, double height);
    Result<> set_min_size(double width, double height);
    Result<> set_resizable(bool on);
    Result<> center();
    Result<> minimize();
    Result<> maximize();
    Result<> unmaximize();
    Result<bool> is_maximized();
    Result<bool> is_visible();
    Result<> start_dragging();

    // Sends an event with a JSON payload (compact JSON text) to this window's page.
    void emit(const std::string& event, const std::string& payload_json);

  private:
    std::shared_ptr<AppCore> core_;
    std::shared_ptr<WindowSlot> slot_;
};

}  // namespace calyvex::framework
