#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine::requests {

// Every byte but `A-Z a-z 0-9 - . _ ~` as "%XX" in upper-case hex: safe in a URL query and in a form body alike.
std::string percent_encode(std::string_view text);

}  // namespace calyvex::calendar_engine::requests
