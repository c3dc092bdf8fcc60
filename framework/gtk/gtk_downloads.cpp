/*
 * Sends every download started on a web context into a file reserved in the Downloads folder and
 * reports how it ended. download-started gives each download a heap DownloadState that its
 * decide-destination, failed and finished handlers share. The state records the suggested name,
 * the reserved path and whether a failure was already reported, so a failure is reported once and
 * a failed download is never also reported as finished. The finished handler's connection frees
 * the state. A separate helper turns on clipboard writes for a view's settings.
 */
#include "framework/gtk/gtk_downloads.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/scope/download_target.h"

namespace calyvex::framework {
namespace {

using Deliver = std::function<void(WebKitWebView*, WindowEvent&)>;

// What one download carries from its start to its end.
struct DownloadState {
    // Points at the callback kept alive by attach_download_handling.
    Deliver* deliver;
    std::string name;
    std::filesystem::path reserved;
    bool failed = false;
};

// A download that has no web view is not reported at all.
void report(WebKitDownload* download, DownloadState& state, WindowEvent& event) {
    event.name = state.name;
    if (WebKitWebView* view = webkit_download_get_web_view(download))
        (*state.deliver)(view, event);
}

// Reports at most once: a refused destination reports here and cancels, and any later "failed"
// signal for the same download finds the flag already set.
void report_failure(WebKitDownload* download, DownloadState& state, const std::string& error) {
    if (state.failed)
        return;
    state.failed = true;
    WindowEvent event{WindowEventKind::DownloadFailed};
    event.error = error;
    report(download, state, event);
}

// Returning TRUE tells WebKit the destination was handled here, even on failure, where the
// download is cancelled instead.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& state = *static_cast<DownloadState*>(data);
    state.name = suggested ? suggested : "";
    auto reserved = reserve_download_file(downloads_folder(), state.name);
    if (!reserved) {
        report_failure(download, state, reserved.error());
        webkit_download_cancel(download);
        return TRUE;
    }
    state.reserved = *reserved;
    gchar* uri = g_filename_to_uri(reserved->c_str(), nullptr, nullptr);
    // The file was just created empty and exclusively for this download; WebKit moves the finished bytes onto it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

// Gives back the reserved file when one was made; before a destination was chosen there is nothing
// to release.
void on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto& state = *static_cast<DownloadState*>(data);
    if (!state.reserved.empty())
        release_download_file(state.reserved);
    report_failure(download, state, error && error->message ? error->message : "the download failed");
}

// WebKit sends "finished" after "failed" too; only a download that did not fail was saved.
void on_finished(WebKitDownload* download, gpointer data) {
    auto& state = *static_cast<DownloadState*>(data);
    if (state.failed)
        return;
    WindowEvent event{WindowEventKind::DownloadFinished};
    event.path = state.reserved.string();
    report(download, state, event);
}

void free_state(gpointer data, GClosure*) {
    delete static_cast<DownloadState*>(data);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    // The callback pointer is shared by all downloads; the name and path stay empty until
    // decide-destination fills them.
    auto* state = new DownloadState{static_cast<Deliver*>(data), {}, {}, false};
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
    // The last handler to connect owns the state: "finished" is the download's final signal.
    g_signal_connect_data(download, "finished", G_CALLBACK(on_finished), state, free_state,
                          static_cast<GConnectFlags>(0));
}

}  // namespace

void attach_download_handling(WebKitWebContext* context, std::function<void(WebKitWebView*, WindowEvent&)> deliver) {
    // Lives as long as the context, which is the program's.
    auto* kept = new Deliver(std::move(deliver));
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), kept);
}

// Enables clipboard access for scripts and, by looking up its identifier, the feature named
// AsyncClipboardAPI; when the list has no such feature, only the first setting applies.
void allow_clipboard_writes(WebKitSettings* settings) {
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), "AsyncClipboardAPI") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

}  // namespace calyvex::framework
