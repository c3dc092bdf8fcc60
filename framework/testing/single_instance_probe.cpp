// Starts like the shell would, on the headless window system: a first start prints "ready" and then one line per second
// start it takes ("begin" and "end" around the handler, which sleeps CALYVEX_PROBE_HANDLER_MS); a second start hands
// over and ends with 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/app.h"
#include "framework/single_instance/single_instance.h"
#include "framework/window_system/headless_window_system.h"

using namespace calyvex;

int main() {
    const char* delay = std::getenv("CALYVEX_PROBE_HANDLER_MS");
    int handler_ms = delay ? std::atoi(delay) : 0;
    framework::AppBuilder builder;
    builder.add_module(framework::make_single_instance_module(
        [handler_ms](framework::AppHandle&, std::vector<std::string> args, std::string cwd) {
            std::string line = "begin cwd=" + cwd;
            for (const std::string& arg : args)
                line += " [" + arg + "]";
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(handler_ms));
            std::printf("end\n");
            std::fflush(stdout);
        },
        {}));
    auto app = builder.build(config::build_app_context(), std::make_unique<framework::HeadlessWindowSystem>());
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return 1;
    }
    app->handle().run_on_main_thread([] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app->run();
}
