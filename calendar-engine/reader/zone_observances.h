// Zones made fit to be written: observances libical could not read are dropped.

#pragma once

#include <libical/ical.h>

namespace calyvex::calendar_engine {

// Makes a VTIMEZONE fit to be written: libical keeps an observance whose lines it could not read, with an
// X-LIC-ERROR line in place of each, and writing it so gives a zone other readers refuse (a STANDARD or DAYLIGHT
// without its DTSTART). Such an observance goes, the zone's other ones stay, and the X-LIC-ERROR lines go; when only
// DAYLIGHT ones stay, they are written as STANDARD ones with the same offsets, since readers refuse a zone without one.
// Answers false when every observance went: that zone is not to be written at all.
bool drop_broken_observances(icalcomponent* zone);

}  // namespace calyvex::calendar_engine
