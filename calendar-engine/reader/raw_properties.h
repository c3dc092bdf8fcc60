// The properties of a component's own text, read without libical and without its sub-components.

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// One unfolded content line of a component's own text.
struct RawProperty {
    std::string name;    // upper-case
    std::string params;  // everything between the name and the value's ':', starting with ';' (or empty)
    std::string value;   // as written, still TEXT-escaped
};

// Calls `visit` for each property of the component itself, in order, skipping those of its sub-components (VALARM
// and the like). Reads the text as the splitter kept it: folded, with any line ends. Never recurses.
void for_each_own_property(std::string_view raw, const std::function<void(const RawProperty&)>& visit);

// Calls `line` with each unfolded logical line of the text, without its line end.
void for_each_unfolded_line(std::string_view raw, const std::function<void(const std::string&)>& line);

// Follows a component's unfolded lines in order and picks out its own properties, for a reader that wants the other
// lines of the same reading too.
class OwnPropertyFilter {
  public:
    // The line as a property when it is one of the component's own; nothing for BEGIN, END and the lines of its
    // sub-components.
    std::optional<RawProperty> own(const std::string& line);

  private:
    std::size_t depth_ = 0;
};

// The value of a parameter (name compared case-insensitively, surrounding quotes removed); empty when absent.
std::string parameter_value(std::string_view params, std::string_view name);

// The component's text unfolded, each line ended by LF.
std::string unfolded_text(std::string_view raw);

}  // namespace calyvex::calendar_engine
