/*
 * Opens a native folder picker and answers the responder with the chosen path, with null when
 * nothing was chosen, or with a rejection carrying the failure.
 */
#include "jobs/export_directory.h"

namespace calyvex::jobs {

void select_export_directory(framework::NativeDialogs* dialogs, const std::string& parent_label,
                             framework::Responder responder) {
    if (dialogs == nullptr) {
        responder.reject("dialogs are not available here");
        return;
    }
    framework::FileDialogRequest request;
    request.directory = true;
    request.title = "Select Export Directory";
    request.parent_label = parent_label;
    // The responder is captured by value because the answer may arrive after this call returns;
    // only the first path is used, and an empty list counts as no choice.
    dialogs->pick(request, [responder](framework::Result<std::optional<std::vector<std::string>>> chosen) {
        if (!chosen) {
            responder.reject(chosen.error());
        } else if (!*chosen || (*chosen)->empty()) {
            responder.resolve(nullptr);
        } else {
            responder.resolve((*chosen)->front());
        }
    });
}

}  // namespace calyvex::jobs
