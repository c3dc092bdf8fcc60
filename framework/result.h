#pragma once

// The framework's result type: a value or an error text.

#include <expected>
#include <string>

namespace calyvex::framework {

// A value or the framework's error text.
template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

}  // namespace calyvex::framework
