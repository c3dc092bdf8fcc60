/*
 * Registers the "window" command table; every command is registered with add_async. Each command
 * is a thin adapter from JSON arguments onto a WindowHandle method. add_window_command wraps each
 * operation so that target_window first picks the window by its optional label. The operation then
 * checks its own arguments and calls the handle. done and value_of turn the handle's result into a
 * null or boolean answer. Size commands go through size_arg, which bounds both sides before
 * anything reaches the window, so a refused size leaves the window unchanged.
 */
#include "framework/modules/window_module.h"

#include <cmath>

#include "framework/app.h"
#include "framework/modules/module_support.h"

namespace calyvex::framework::modules {
namespace {

// Sides are kept as doubles and passed on as they are, so 1000.5 reaches set_size unrounded.
struct Size {
    double width = 0;
    double height = 0;
};

// The largest side a window can have: X11 and GDK keep window sizes in signed 16 bits.
constexpr int MAX_WINDOW_SIDE = 32767;

// A size as the page writes it: {"Logical": {width, height}}, {"Physical": {...}} (taken as logical: windows here
// are placed in logical pixels and the window manager scales) or a bare {width, height}. Each side lies between
// `least` and MAX_WINDOW_SIDE; beyond them the windowing system would only log an assertion. A NaN arrives as null.
Result<Size> size_arg(const Json& args, const std::string& command, int least) {
    auto value = args.find("value");
    if (value == args.end() || !value->is_object())
        return fail(invalid_arg(command, "value", "expected a size"));
    const Json* size = &*value;
    // The last unit found wins: with both present Physical is used, and with neither the object
    // itself is read as the size.
    for (const char* unit : {"Logical", "Physical"})
        if (auto inner = value->find(unit); inner != value->end())
            size = &*inner;
    auto width = size->find("width");
    auto height = size->find("height");
    auto side_fits = [&](const Json& side) {
        if (!side.is_number())
            return false;
        double value = side.get<double>();
        // isfinite rejects infinities. With least 1, widths 0.5, -1 and 32768 all fail, while 1
        // and 32767 pass.
        return std::isfinite(value) && value >= least && value <= MAX_WINDOW_SIDE;
    };
    if (width == size->end() || height == size->end() || !side_fits(*width) || !side_fits(*height))
        return fail(invalid_arg(
            command, "value",
            "expected a width and a height from " + std::to_string(least) + " to " + std::to_string(MAX_WINDOW_SIDE)));
    return Size{width->get<double>(), height->get<double>()};
}

Result<WindowHandle> target_window(const CommandCall& call, const Json& args) {
    std::optional<std::string> label = optional_string_arg(args, "label");
    // No label, or the caller's own label, uses the calling window without a lookup.
    if (!label || *label == call.window.label())
        return call.window;
    // Any other label is looked up in the application, and an unknown one answers "window not
    // found: <label>".
    if (auto window = call.window.app().get_window(*label))
        return *window;
    return fail("window not found: " + *label);
}

Result<Json> done(const Result<>& outcome) {
    if (!outcome)
        return fail(outcome.error());
    // A successful command with nothing to report answers JSON null.
    return Json(nullptr);
}

Result<Json> value_of(const Result<bool>& outcome) {
    if (!outcome)
        return fail(outcome.error());
    return Json(*outcome);
}

using WindowOp = std::function<Result<Json>(WindowHandle&, const Json&)>;

class WindowModule : public TableModule {
  public:
    WindowModule() {
        using Op = Result<> (WindowHandle::*)();
        // Each of these parameterless handle methods becomes a command of the same name, and any
        // argument other than label is ignored.
        const std::pair<const char*, Op> plain[] = {
            {"center", &WindowHandle::center},       {"minimize", &WindowHandle::minimize},
            {"maximize", &WindowHandle::maximize},   {"unmaximize", &WindowHandle::unmaximize},
            {"close", &WindowHandle::close},         {"start_dragging", &WindowHandle::start_dragging},
            {"show", &WindowHandle::show},           {"hide", &WindowHandle::hide},
            {"set_focus", &WindowHandle::set_focus},
        };
        for (const auto& [command, op] : plain) {
            // The member pointer is captured by value, so each lambda calls its own method on
            // whichever window was targeted.
            add_window_command(command, [op](WindowHandle& w, const Json&) { return done((w.*op)()); });
        }
        add_window_command("set_size", [](WindowHandle& w, const Json& args) -> Result<Json> {
            Result<Size> size = size_arg(args, "set_size", 1);
            if (!size)
                return fail(size.error());
            return done(w.set_size(size->width, size->height));
        });
        add_window_command("set_min_size", [](WindowHandle& w, const Json& args) -> Result<Json> {
            // No value takes the limit away.
            if (!args.contains("value") || args["value"].is_null())
                return done(w.set_min_size(0, 0));
            // A minimum of zero is no minimum.
            Result<Size> size = size_arg(args, "set_min_size", 0);
            if (!size)
                return fail(size.error());
            // Unlike set_size, a side of 0 is accepted here, so {0, 0} clears the limit the same
            // way an absent value does.
            return done(w.set_min_size(size->width, size->height));
        });
        add_window_command("set_resizable", [](WindowHandle& w, const Json& args) -> Result<Json> {
            auto value = args.find("value");
            if (value == args.end() || !value->is_boolean())
                return fail(invalid_arg("set_resizable", "value", "expected a boolean"));
            return done(w.set_resizable(value->get<bool>()));
        });
        add_window_command("is_maximized", [](WindowHandle& w, const Json&) { return value_of(w.is_maximized()); });
        add_window_command("is_visible", [](WindowHandle& w, const Json&) { return value_of(w.is_visible()); });
        add_window_command("internal_toggle_maximize", [](WindowHandle& w, const Json&) -> Result<Json> {
            // The state is read first and the opposite operation issued as a separate call; a read
            // failure ends the command before anything changes.
            Result<bool> maximized = w.is_maximized();
            if (!maximized)
                return fail(maximized.error());
            return done(*maximized ? w.unmaximize() : w.maximize());
        });
    }

    std::string name() const override { return "window"; }

  private:
    void add_window_command(const std::string& command, WindowOp op) {
        // The window is looked up anew on every call, so a label may name a window created after
        // the module was registered.
        add_async(command, [op](const CommandCall& call, const Json& args) -> Result<Json> {
            Result<WindowHandle> window = target_window(call, args);
            if (!window)
                return fail(window.error());
            return op(*window, args);
        });
    }
};

}  // namespace

std::shared_ptr<Module> make_window_module() {
    return std::make_shared<WindowModule>();
}

}  // namespace calyvex::framework::modules
