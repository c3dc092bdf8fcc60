/*
 * Returns a fixed greeting sentence with the given name placed after "Hello, ".
 */
#include "app/greet.h"

namespace calyvex::app {

std::string greet(const std::string& name) {
    return "Hello, " + name + "! You've been greeted from the shell!";
}

}  // namespace calyvex::app
