#include "calendar-engine/reader/zone_observances.h"

#include <vector>

namespace calyvex::calendar_engine {
namespace {

void remove_parse_errors(icalcomponent* component) {
    while (icalproperty* error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY)) {
        icalcomponent_remove_property(component, error);
        icalproperty_free(error);
    }
}

// An observance says when it starts and which offsets it changes between; without any of the three it means nothing.
bool is_whole(icalcomponent* observance) {
    return icalcomponent_get_first_property(observance, ICAL_DTSTART_PROPERTY) != nullptr &&
           icalcomponent_get_first_property(observance, ICAL_TZOFFSETFROM_PROPERTY) != nullptr &&
           icalcomponent_get_first_property(observance, ICAL_TZOFFSETTO_PROPERTY) != nullptr;
}

// The same observance as a STANDARD one: the same properties, so the same offsets from the same times.
icalcomponent* as_standard(icalcomponent* daylight) {
    icalcomponent* standard = icalcomponent_new(ICAL_XSTANDARD_COMPONENT);
    while (icalproperty* property = icalcomponent_get_first_property(daylight, ICAL_ANY_PROPERTY)) {
        icalcomponent_remove_property(daylight, property);
        icalcomponent_add_property(standard, property);
    }
    return standard;
}

}  // namespace

bool drop_broken_observances(icalcomponent* zone) {
    remove_parse_errors(zone);
    std::vector<icalcomponent*> broken;
    std::vector<icalcomponent*> daylight;
    int whole = 0;
    bool standard = false;
    for (icalcomponent* observance = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); observance != nullptr;
         observance = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(observance);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) {
            continue;
        }
        remove_parse_errors(observance);
        if (is_whole(observance)) {
            ++whole;
            standard = standard || kind == ICAL_XSTANDARD_COMPONENT;
            if (kind == ICAL_XDAYLIGHT_COMPONENT) {
                daylight.push_back(observance);
            }
        } else {
            broken.push_back(observance);
        }
    }
    for (icalcomponent* observance : broken) {
        icalcomponent_remove_component(zone, observance);
        icalcomponent_free(observance);
    }
    // A zone left with summer time alone is read by nobody as it stands; its observances keep their offsets as
    // standard ones.
    if (!broken.empty() && !standard) {
        for (icalcomponent* observance : daylight) {
            icalcomponent_add_component(zone, as_standard(observance));
            icalcomponent_remove_component(zone, observance);
            icalcomponent_free(observance);
        }
    }
    return whole > 0 || broken.empty();
}

}  // namespace calyvex::calendar_engine
