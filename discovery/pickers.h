#pragma once

#include "framework/command.h"
#include "framework/window_system/native_dialogs.h"

namespace calyvex::discovery {

// Opens the native multiple-file dialog "Select ICS Files" with the one filter "ICS Files" (extension "ics", any
// letter case) and answers, once it closes, the chosen paths as a JSON array of texts in the dialog's order; the
// empty array when it was cancelled. Never rejects: without native dialogs, or when the dialog fails, the answer is
// the empty array too. Called on the main thread; the answer comes later.
void select_pst_files(framework::NativeDialogs* dialogs, framework::Responder responder);

// Opens the native folder dialog "Select ICS Folder" and answers the chosen folder's path as text, or the empty text
// when it was cancelled, could not be shown or failed. Never rejects.
void select_pst_folder(framework::NativeDialogs* dialogs, framework::Responder responder);

}  // namespace calyvex::discovery
