// A recurrence rule in words.

#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// An RRULE value in words a person reads: "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;COUNT=10" gives
// "Every 2 weeks on Monday, 10 times". Parts the words do not cover follow as written, in parentheses, so that
// nothing of the rule is lost; a value without a known FREQ is given back as written.
std::string recurrence_in_words(std::string_view rule);

}  // namespace calyvex::calendar_engine::writers
