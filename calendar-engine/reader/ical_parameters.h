// Reading a property's parameters by name, whatever kind libical gave them.

#pragma once

#include <libical/ical.h>

#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// A parameter's value by name (compared case-insensitively, whatever kind libical gave the parameter), without
// surrounding quotes; "" when absent.
std::string parameter_text(icalproperty* property, std::string_view name);

}  // namespace calyvex::calendar_engine
