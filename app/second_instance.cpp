/*
 * Handles a second start of the program. The single-instance module is built with the shim, which
 * forwards the new start's arguments to on_second_instance. That function focuses the main window
 * and passes every argument that starts with the deep-link prefix to the mail deep-link handler.
 */
#include "app/second_instance.h"

#include "framework/single_instance/single_instance.h"
#include "mail/deep_link.h"

namespace calyvex::app {
namespace {

void on_second_instance_shim(framework::AppHandle& app, std::vector<std::string> args, std::string cwd) {
    on_second_instance(app, std::move(args), std::move(cwd));
}

}  // namespace

void on_second_instance(framework::AppHandle& app, std::vector<std::string> args, std::string) {
    if (std::optional<framework::WindowHandle> main = app.get_window(config::MAIN_WINDOW_LABEL))
        (void)main->set_focus();
    for (const std::string& arg : args)
        if (arg.starts_with(DEEP_LINK_PREFIX))
            (void)mail::process_deep_link(app, arg);
}

std::shared_ptr<framework::Module> make_second_instance_module(bool enabled) {
    framework::SingleInstanceOptions options;
    options.enabled = enabled;
    return framework::make_single_instance_module(on_second_instance_shim, std::move(options));
}

}  // namespace calyvex::app
