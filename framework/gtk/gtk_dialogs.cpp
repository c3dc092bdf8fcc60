/*
 * Shows GTK file choosers and message dialogs without blocking. Each request builds a dialog,
 * moves its answer callback into a heap object handed to the "response" signal, and returns at
 * once. The response handler takes that object back into a unique_ptr, unrefs or destroys the
 * dialog, and then calls the answer. Parent windows are found by label through the function given
 * to make_gtk_dialogs.
 */
#include "framework/gtk/gtk_dialogs.h"

namespace calyvex::framework {
namespace {

struct PendingPick {
    PickAnswer answer;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Owns the PendingPick from here on, so it is freed when this handler returns, whatever the
    // response.
    std::unique_ptr<PendingPick> pending(static_cast<PendingPick*>(data));
    std::optional<std::vector<std::string>> chosen;
    // Any response but accept, such as cancel or closing the dialog, answers with no list; an
    // accepted dialog that yields no names answers the same way.
    if (response == GTK_RESPONSE_ACCEPT) {
        chosen.emplace();
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* n = names; n; n = n->next) {
            // Copies each name before freeing it, since the list and its strings belong to the
            // caller of gtk_file_chooser_get_filenames.
            chosen->emplace_back(static_cast<char*>(n->data));
            g_free(n->data);
        }
        g_slist_free(names);
        if (chosen->empty())
            chosen.reset();
    }
    // Drops the reference that gtk_file_chooser_native_new gave in pick; the answer runs after
    // this and does not touch the dialog.
    g_object_unref(dialog);
    pending->answer(std::move(chosen));
}

// An existing folder becomes the starting folder. For a save, a file path is split: "/tmp/out.txt"
// opens in "/tmp" with "out.txt" as the proposed name, while a bare "out.txt" sets only the name.
// For an open, the chooser is pointed at the file itself.
void apply_default_path(GtkFileChooser* chooser, const FileDialogRequest& request) {
    if (request.default_path.empty())
        return;
    const std::string& path = request.default_path;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else if (request.save) {
        gchar* folder = g_path_get_dirname(path.c_str());
        gchar* name = g_path_get_basename(path.c_str());
        if (g_path_is_absolute(path.c_str()))
            gtk_file_chooser_set_current_folder(chooser, folder);
        gtk_file_chooser_set_current_name(chooser, name);
        g_free(folder);
        g_free(name);
    } else {
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
}

struct PendingMessage {
    MessageAnswer answer;
};

// Only OK or Yes count as consent, so Cancel, No or closing the window, which gives another
// response code, answer false.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->answer(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

// Any kind other than "warning" or "error", an empty one included, shows as information.
GtkMessageType message_type(const std::string& kind) {
    if (kind == "warning")
        return GTK_MESSAGE_WARNING;
    if (kind == "error")
        return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

class GtkDialogs : public NativeDialogs {
  public:
    explicit GtkDialogs(std::function<GtkWindow*(const std::string&)> window_of) : window_of_(std::move(window_of)) {}

    // Save wins over directory when both are set, and multiple selection is turned off for saves.
    void pick(const FileDialogRequest& request, PickAnswer answer) override {
        GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
        // An empty title is passed as null rather than as an empty string.
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                        parent(request.parent_label), action, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, request.multiple && !request.save);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // Each filter gets one glob pattern per extension; a filter with no extensions is still
        // added under its name.
        for (const FileFilter& filter : request.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const std::string& extension : filter.extensions)
                gtk_file_filter_add_pattern(gtk_filter, any_case_extension_pattern(extension).c_str());
            gtk_file_chooser_add_filter(chooser, gtk_filter);
        }
        apply_default_path(chooser, request);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // The answer moves into a heap object that is freed only by on_chooser_response.
        auto* pending = new PendingPick{std::move(answer)};
        g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    }

    void show_message(const MessageDialogRequest& request, MessageAnswer answer) override {
        GtkWindow* owner = parent(request.parent_label);
        GtkWidget* dialog = gtk_message_dialog_new(
            owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.message.c_str());
        // Without its own title the dialog takes the parent window's, and gets an empty title when
        // there is neither.
        std::string title = request.title;
        if (title.empty() && owner && gtk_window_get_title(owner))
            title = gtk_window_get_title(owner);
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        auto label = [](const std::string& chosen, const char* fallback) {
            return chosen.empty() ? fallback : chosen.c_str();
        };
        // The declining button is added before the accepting one in each case, and an empty label
        // falls back to a mnemonic default such as "_OK".
        switch (request.buttons) {
            case MessageButtons::Ok:
                gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, "_OK"), GTK_RESPONSE_OK);
                break;
            case MessageButtons::OkCancel:
                gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.cancel_label, "_Cancel"), GTK_RESPONSE_CANCEL);
                gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, "_OK"), GTK_RESPONSE_OK);
                break;
            case MessageButtons::YesNo:
                gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.cancel_label, "_No"), GTK_RESPONSE_NO);
                gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, "_Yes"), GTK_RESPONSE_YES);
                break;
        }
        // Enter accepts, Escape declines.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                        request.buttons == MessageButtons::YesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
        auto* pending = new PendingMessage{std::move(answer)};
        g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
        gtk_widget_show(dialog);
    }

  private:
    // Without a lookup function, every dialog has no parent.
    GtkWindow* parent(const std::string& label) const { return window_of_ ? window_of_(label) : nullptr; }

    std::function<GtkWindow*(const std::string&)> window_of_;
};

}  // namespace

std::unique_ptr<NativeDialogs> make_gtk_dialogs(std::function<GtkWindow*(const std::string& label)> window_of) {
    return std::make_unique<GtkDialogs>(std::move(window_of));
}

}  // namespace calyvex::framework
