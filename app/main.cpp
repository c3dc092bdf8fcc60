#include <csignal>
#include <cstdlib>
#include <string>

#include "app/run.h"
#include "app/setup.h"
#include "framework/gtk/gtk_window_system.h"
#include "platform/core_files.h"

namespace {

// Local storage of our origin lives under the XDG data folder, so it survives restarts.
std::string website_data_directory() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/calyvex";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/calyvex";
    return {};
}

}  // namespace

namespace calyvex::app {

// Lives beside the GTK window system: the only place that chooses it.
int shell_main(int argc, char** argv) {
    // The shell holds the passwords and tokens of the sign-in and send commands, and its web views (which inherit the
    // limit) the ones typed into the interface: none may end in a core file.
    platform::forbid_core_files();
    // A write to a dead engine must fail, not end the shell.
    std::signal(SIGPIPE, SIG_IGN);
    bool automation = false;
    bool manual_handover = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--automation")
            automation = true;
        else if (argument == "--automation-manual-handover")
            manual_handover = true;
    }

    RunParts parts;
    parts.single_instance = true;
    // A driving test that works on the hidden main window hands over itself (close_splashscreen), so that a slow start
    // cannot let the timer show the window first. Only a program started for automation listens to the request.
    if (automation && manual_handover)
        parts.setup = [](framework::AppHandle& app) { return setup_app(app, std::nullopt); };
    parts.make_window_system = [automation] {
        return framework::make_gtk_window_system({automation, website_data_directory()});
    };
    return run(std::move(parts));
}

}  // namespace calyvex::app

int main(int argc, char** argv) {
    return calyvex::app::shell_main(argc, argv);
}
