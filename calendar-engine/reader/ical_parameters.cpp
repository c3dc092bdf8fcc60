/*
 * Finds a property's parameter by name, whatever kind libical gave it, and returns its value with
 * any surrounding quotes removed.
 */
#include "calendar-engine/reader/ical_parameters.h"

#include "calendar-engine/text.h"

namespace calyvex::calendar_engine {

std::string parameter_text(icalproperty* property, std::string_view name) {
    for (icalparameter* param = icalproperty_get_first_parameter(property, ICAL_ANY_PARAMETER); param != nullptr;
         param = icalproperty_get_next_parameter(property, ICAL_ANY_PARAMETER)) {
        const icalparameter_kind kind = icalparameter_isa(param);
        // X- and IANA parameters carry their own names, while known kinds are named by their kind.
        const char* param_name = kind == ICAL_X_PARAMETER || kind == ICAL_IANA_PARAMETER
                                     ? icalparameter_get_xname(param)
                                     : icalparameter_kind_to_string(kind);
        if (param_name == nullptr || !equals_ignoring_case(param_name, name)) {
            continue;
        }
        // The value comes from libical's written "NAME=value" form: whatever follows the first '='
        // is the value, and a form without '=' gives "".
        const char* text = icalparameter_as_ical_string(param);
        if (text == nullptr) {
            return {};
        }
        std::string_view value(text);
        const std::size_t equals = value.find('=');
        value = equals == std::string_view::npos ? std::string_view() : value.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // The first parameter with a matching name wins, and any later duplicates are ignored.
        return std::string(value);
    }
    return {};
}

}  // namespace calyvex::calendar_engine
