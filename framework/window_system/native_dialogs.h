#pragma once

// The native dialogs that a window system offers.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.h"

namespace calyvex::framework {

// The glob that matches file names ending in ".<extension>" in any letter case ("ics" -> "*.[iI][cC][sS]"); glob
// characters of the extension match only themselves.
std::string any_case_extension_pattern(const std::string& extension);

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; matched in any letter case
};

// One file dialog: open (files, or folders with `directory`) or save.
struct FileDialogRequest {
    bool save = false;
    bool multiple = false;
    bool directory = false;
    std::string title;
    std::vector<FileFilter> filters;
    std::string default_path;
    std::string parent_label;  // the window that the dialog belongs to
};

enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageDialogRequest {
    std::string title;
    std::string message;
    std::string kind = "info";  // "info", "warning" or "error"
    MessageButtons buttons = MessageButtons::Ok;
    std::string ok_label;      // empty: the toolkit's own
    std::string cancel_label;  // empty: the toolkit's own
    std::string parent_label;
};

// The chosen paths, or nothing when the user cancelled.
using PickAnswer = std::function<void(Result<std::optional<std::vector<std::string>>>)>;
// True for OK or Yes.
using MessageAnswer = std::function<void(Result<bool>)>;

// Native dialogs. Both calls are made on the main thread and return at once; the answer comes later, on the main
// thread, exactly once. Tests put a scripted implementation in place of the toolkit's.
class NativeDialogs {
  public:
    virtual ~NativeDialogs() = default;
    virtual void pick(const FileDialogRequest& request, PickAnswer answer) = 0;
    virtual void show_message(const MessageDialogRequest& request, MessageAnswer answer) = 0;
};

}  // namespace calyvex::framework
