// The parse of one component with libical, guarded by limits that keep its cost linear in the text.

#pragma once

#include <libical/ical.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// Generous limits on one component, past which libical's costs grow faster than the text: it keeps each property's
// parameters in a list that it searches again for every parameter added.
inline constexpr std::size_t MAX_PROPERTIES_PER_COMPONENT = 100000;
inline constexpr std::size_t MAX_PARAMETERS_PER_PROPERTY = 1000;
inline constexpr std::size_t MAX_PARAMETERS_PER_COMPONENT = 100000;
// libical gives each value of a list its own copy of the property with all its parameters, so a line of long
// parameters and many values costs their product. A real component's copies come to a few hundred kilobytes (ten
// thousand dates that each name a zone); this bounds what any one parse holds, whatever a line's size.
inline constexpr std::size_t MAX_PARAMETER_BYTES_PER_COMPONENT = 16 * 1024 * 1024;
// libical keeps the last part of each REQUEST-STATUS value in its ring of 2,500 temporary buffers; a component with
// more of them than this could see its first ones freed while it is still being parsed.
inline constexpr std::size_t MAX_REQUEST_STATUSES = 1000;

// What one component's text holds, counted while it is balanced.
struct ComponentCounts {
    std::size_t properties = 0;
    std::size_t parameters = 0;
    std::size_t most_parameters_on_one = 0;
    std::size_t parameter_bytes = 0;  // over every copy libical makes
    std::size_t request_statuses = 0;
};

// The text of one component made fit for libical: every line ended by CRLF (whether the file ended it with CRLF, LF
// or a bare CR), folding kept; lines before the first BEGIN, after the component's own END and every END that closes
// nothing left out; an END that skips open levels preceded by theirs; and every level still open closed at the end.
std::string balanced_component_text(std::string_view raw, ComponentCounts* counts = nullptr);

// Why a component with these counts is not handed to libical, or "" when it may be.
std::string limit_exceeded(const ComponentCounts& counts);

// One component as libical read it, owning it together with the texts its REQUEST-STATUS values point to (libical
// leaves those in its temporary buffers, which later calls reuse).
class ParsedComponent {
  public:
    ParsedComponent() = default;

    // The component, or nullptr when nothing was read (problem() then says why).
    icalcomponent* get() const { return component_.get(); }
    explicit operator bool() const { return component_ != nullptr; }

    // Why nothing was read: a limit, or libical's own complaint; "" when the component was read.
    const std::string& problem() const { return problem_; }

    // Hands the component over for good, without its REQUEST-STATUS properties, whose texts stay here.
    icalcomponent* release_without_request_status();

  private:
    friend ParsedComponent parse_component_text(std::string_view text);
    struct Free {
        void operator()(icalcomponent* component) const { icalcomponent_free(component); }
    };
    // Declared before the component, so they outlive it.
    std::deque<std::string> request_status_texts_;
    std::unique_ptr<icalcomponent, Free> component_;
    std::string problem_;
};

// Parses one component's text with libical after balancing it, in time linear in its lines (libical's own string
// reader searches the rest of a line again for every 80-byte piece). A component past the limits is not parsed.
// libical's messages are kept off the engine's stderr.
ParsedComponent parse_component_text(std::string_view text);

}  // namespace calyvex::calendar_engine
