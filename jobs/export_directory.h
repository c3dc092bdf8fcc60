#pragma once

#include <string>

#include "framework/command.h"
#include "framework/window_system/native_dialogs.h"

namespace calyvex::jobs {

// Opens the native folder dialog "Select Export Directory" over the window `parent_label` and answers, once it
// closes, the chosen folder's path, or null when it was closed without a choice. Called on the main thread; the
// answer comes later. Without native dialogs, or when the dialog fails, the call is rejected with the reason.
void select_export_directory(framework::NativeDialogs* dialogs, const std::string& parent_label,
                             framework::Responder responder);

}  // namespace calyvex::jobs
