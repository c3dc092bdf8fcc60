#pragma once

// The greeting command, the smallest of the program's commands.

#include <string>

namespace calyvex::app {

// "Hello, {}! You've been greeted from the shell!" with the given name.
std::string greet(const std::string& name);

}  // namespace calyvex::app
