#pragma once

// The native dialogs of the GTK window system.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/window_system/native_dialogs.h"

namespace calyvex::framework {

// Native dialogs of GTK: GtkFileChooserNative for files and folders (through the desktop portal where there is
// one), GtkMessageDialog for messages. `window_of` finds the parent window of a dialog by its label (or nothing).
std::unique_ptr<NativeDialogs> make_gtk_dialogs(std::function<GtkWindow*(const std::string& label)> window_of);

}  // namespace calyvex::framework
