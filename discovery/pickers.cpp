/*
 * Native dialog commands for picking calendar files or one folder. Each answers its responder
 * once, from the dialog's callback. A cancel, a failure or missing dialogs gives an empty answer,
 * never a rejection.
 */
#include "discovery/pickers.h"

#include "platform/utf8.h"

namespace calyvex::discovery {
namespace {

using Chosen = framework::Result<std::optional<std::vector<std::string>>>;

// The chosen paths as texts; none for a cancel or a failure, which these pickers answer like a cancel.
std::vector<std::string> chosen_paths(const Chosen& chosen) {
    std::vector<std::string> paths;
    // The first test is true when the dialog worked, the second when it was not cancelled. Each
    // path is decoded lossily before it goes into the JSON answer.
    if (chosen && *chosen) {
        for (const std::string& path : **chosen) {
            paths.push_back(platform::utf8_lossy(path));
        }
    }
    return paths;
}

}  // namespace

void select_pst_files(framework::NativeDialogs* dialogs, framework::Responder responder) {
    if (dialogs == nullptr) {
        responder.resolve(nlohmann::json::array());
        return;
    }
    framework::FileDialogRequest request;
    request.multiple = true;
    request.title = "Select ICS Files";
    request.filters = {{"ICS Files", {"ics"}}};
    // The responder is captured by copy because the answer is given from the callback, after this
    // call has returned.
    dialogs->pick(request, [responder](const Chosen& chosen) {
        nlohmann::json paths = nlohmann::json::array();
        for (const std::string& path : chosen_paths(chosen)) {
            paths.push_back(path);
        }
        responder.resolve(std::move(paths));
    });
}

void select_pst_folder(framework::NativeDialogs* dialogs, framework::Responder responder) {
    if (dialogs == nullptr) {
        responder.resolve("");
        return;
    }
    framework::FileDialogRequest request;
    request.directory = true;
    request.title = "Select ICS Folder";
    dialogs->pick(request, [responder](const Chosen& chosen) {
        const std::vector<std::string> paths = chosen_paths(chosen);
        // Only the first path is used; the folder request does not ask for multiple choices.
        responder.resolve(paths.empty() ? std::string() : paths.front());
    });
}

}  // namespace calyvex::discovery
