#pragma once

// What the running instance does when the program is started a second time: focus its window, take deep links.

#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"

namespace calyvex::app {

// An argument that begins with this is handed on as a deep link.
inline constexpr std::string_view DEEP_LINK_PREFIX = "norvanesoft-calyvex://";

// The second-start callback: focuses the main window if there is one (dropping the answer), then hands every
// argument that begins with DEEP_LINK_PREFIX (byte for byte) to process_deep_link, in order, dropping each result.
// The working folder is not read.
void on_second_instance(framework::AppHandle& app, std::vector<std::string> args, std::string cwd);

// The single-instance module that calls on_second_instance; `enabled` is false wherever many applications share one
// user's runtime folder at once (the headless tests).
std::shared_ptr<framework::Module> make_second_instance_module(bool enabled);

}  // namespace calyvex::app
