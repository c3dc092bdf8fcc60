/*
 * Turns page calls for file and message dialogs into requests for native dialogs and answers each
 * call when the user is done. handle parses the arguments into a FileDialogRequest or
 * MessageDialogRequest. on_main then posts the showing of the dialog to the app core, and the
 * dialog's callback resolves or rejects the call's responder. Files picked in an open dialog, and
 * files dropped on a window, are admitted to the shared PickedPaths. Dialogs given at construction
 * take precedence over the window system's.
 */
#include "framework/modules/dialog_module.h"

#include "framework/app.h"
#include "framework/app_core.h"
#include "framework/modules/module_support.h"
#include "framework/window_system/window_event.h"

namespace calyvex::framework::modules {
namespace {

// The dialog options: nested under `options` as the pages send them, or flat.
const Json& options_of(const Json& args) {
    // When args holds an object under options, that object is read; otherwise, including when
    // options is present but not an object, args itself is read.
    auto nested = args.find("options");
    return nested != args.end() && nested->is_object() ? *nested : args;
}

// Gives an empty string when the key is missing or not a string, so callers treat empty as unset.
std::string text_of(const Json& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Malformed input is skipped, not rejected: a non-array filters gives no filters, non-object
// entries are dropped and non-string extensions left out; e.g. [{name:"ICS Files",
// extensions:["ics", 3]}, "x"] gives one filter with the single extension ics.
std::vector<FileFilter> filters_of(const Json& options) {
    std::vector<FileFilter> filters;
    auto list = options.find("filters");
    if (list == options.end() || !list->is_array())
        return filters;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        FileFilter filter{text_of(entry, "name"), {}};
        if (auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
            for (const Json& e : *extensions)
                if (e.is_string())
                    filter.extensions.push_back(e.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

FileDialogRequest file_request(const Json& args, const CommandCall& call, bool save) {
    const Json& options = options_of(args);
    FileDialogRequest request;
    request.save = save;
    // A save dialog never picks several paths or a folder, whatever the options say.
    request.multiple = !save && options.value("multiple", false);
    request.directory = !save && options.value("directory", false);
    request.title = text_of(options, "title");
    request.filters = filters_of(options);
    request.default_path = text_of(options, "defaultPath");
    // The request names the window the call came from, by its label.
    request.parent_label = call.window.label();
    return request;
}

MessageDialogRequest message_request(const Json& args, const CommandCall& call, MessageButtons buttons) {
    const Json& options = options_of(args);
    MessageDialogRequest request;
    // The message is read first at the top level of args and only then from options, so a flat
    // message wins over a nested one.
    request.message = text_of(args, "message");
    if (request.message.empty())
        request.message = text_of(options, "message");
    request.title = text_of(options, "title");
    std::string kind = text_of(options, "kind");
    // Only warning and error are kept; any other kind leaves request.kind at its default.
    if (kind == "warning" || kind == "error")
        request.kind = kind;
    request.buttons = buttons;
    request.ok_label = text_of(options, "okButtonLabel");
    // The Yes and No labels fill the OK and Cancel slots only when the OK and Cancel labels are
    // absent or empty.
    if (request.ok_label.empty())
        request.ok_label = text_of(options, "yesButtonLabel");
    request.cancel_label = text_of(options, "cancelButtonLabel");
    if (request.cancel_label.empty())
        request.cancel_label = text_of(options, "noButtonLabel");
    request.parent_label = call.window.label();
    return request;
}

class DialogModule : public Module {
  public:
    DialogModule(std::shared_ptr<PickedPaths> picked, std::shared_ptr<NativeDialogs> dialogs)
        : picked_(std::move(picked)), dialogs_(std::move(dialogs)) {}

    std::string name() const override { return "dialog"; }

    bool handle(const std::string& command, CommandCall& call) override {
        const Json& args = args_of(call);
        if (command == "open" || command == "save") {
            FileDialogRequest request = file_request(args, call, command == "save");
            // The request and responder are captured by value because handle returns before the
            // user answers.
            on_main(call, [this, request, responder = call.responder](NativeDialogs& dialogs) {
                dialogs.pick(request, [this, request, responder](auto chosen) {
                    // chosen is a Result holding an optional list: an error rejects, an empty
                    // optional (a cancel) resolves null, and a list goes on to the checks below.
                    if (!chosen)
                        return responder.reject(chosen.error());
                    if (!*chosen)
                        return responder.resolve(nullptr);
                    // Only open admits what was picked; a saved path stays outside PickedPaths.
                    if (!request.save)
                        admit(request, **chosen);
                    // A multiple pick answers the whole list; a single pick answers its first
                    // path, or null for an empty list.
                    if (request.multiple)
                        return responder.resolve(**chosen);
                    if ((*chosen)->empty())
                        return responder.resolve(nullptr);
                    responder.resolve((*chosen)->front());
                });
            });
            return true;
        }
        // Each message command maps to its buttons; a command that is neither listed here nor open
        // or save falls through to the rejection below.
        const std::pair<const char*, MessageButtons> messages[] = {
            {"message", MessageButtons::Ok}, {"ask", MessageButtons::YesNo}, {"confirm", MessageButtons::OkCancel}};
        for (const auto& [name, buttons] : messages) {
            if (command != name)
                continue;
            MessageDialogRequest request = message_request(args, call, buttons);
            // message shows only OK, so it answers null; ask and confirm answer whether the user
            // accepted.
            bool answers_choice = buttons != MessageButtons::Ok;
            on_main(call, [request, answers_choice, responder = call.responder](NativeDialogs& dialogs) {
                dialogs.show_message(request, [answers_choice, responder](Result<bool> accepted) {
                    if (!accepted)
                        return responder.reject(accepted.error());
                    responder.resolve(answers_choice ? Json(*accepted) : Json(nullptr));
                });
            });
            return true;
        }
        // An unknown command is rejected here and true is returned, since the call has now been
        // answered.
        call.responder.reject(not_supported(name(), command));
        return true;
    }

    // A file dropped on the window is the user's choice as much as one picked in the dialog: the page may then ask
    // for its size.
    void on_window_event(const WindowEvent& event) override {
        // Only drops matter; each dropped path is admitted as a file, never as a folder.
        if (event.kind != WindowEventKind::Drop)
            return;
        for (const std::string& path : event.paths)
            picked_->admit_file(path);
    }

  private:
    // Each path from a directory dialog is admitted as a folder, and otherwise as a file.
    void admit(const FileDialogRequest& request, const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            if (request.directory) {
                picked_->admit_folder(path);
            } else {
                picked_->admit_file(path);
            }
        }
    }

    // Dialogs live on the main thread, whichever thread delivered the call.
    void on_main(const CommandCall& call, std::function<void(NativeDialogs&)> show) {
        // The core, the dialogs pointer and the responder are copied into the posted task so they
        // stay held after handle has returned.
        std::shared_ptr<AppCore> core = call.window.app().core();
        std::shared_ptr<NativeDialogs> own = dialogs_;
        Responder responder = call.responder;
        core->post([core, own, responder, show] {
            // Dialogs given at construction win; otherwise the window system is asked when the
            // task runs, and a null answer rejects the call instead of leaving it waiting.
            NativeDialogs* dialogs = own ? own.get() : core->window_system().native_dialogs();
            if (!dialogs)
                return responder.reject("dialogs are not available here");
            show(*dialogs);
        });
    }

    // Where picked and dropped paths are admitted for the fs scope.
    std::shared_ptr<PickedPaths> picked_;
    // Null unless dialogs were given at construction.
    std::shared_ptr<NativeDialogs> dialogs_;
};

}  // namespace

std::shared_ptr<Module> make_dialog_module(std::shared_ptr<PickedPaths> picked,
                                           std::shared_ptr<NativeDialogs> dialogs) {
    return std::make_shared<DialogModule>(std::move(picked), std::move(dialogs));
}

}  // namespace calyvex::framework::modules
