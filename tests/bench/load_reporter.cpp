// Preloaded into a program by startup_bench.py: every web view that the program asks to load a page reports, in the
// file named by CALYVEX_BENCH_LOAD_LOG, one line "<started|finished> <unix time in ms> <address>" when its load
// starts and when it has finished. It measures the program from outside, so the program carries no hook for it.
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void report(const char* what, const char* address) {
    const char* log = std::getenv("CALYVEX_BENCH_LOAD_LOG");
    if (!log)
        return;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (FILE* file = std::fopen(log, "a")) {
        std::fprintf(file, "%s %lld %s\n", what, static_cast<long long>(now), address);
        std::fclose(file);
    }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        const char* address = webkit_web_view_get_uri(view);
        report("finished", address ? address : "");
    }
}

}  // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    using LoadUri = void (*)(WebKitWebView*, const gchar*);
    static const auto real = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
    report("started", uri);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    real(view, uri);
}
