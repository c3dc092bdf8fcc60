// Dates and times in words for printed pages.

#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// English names and forms for dates on a printed page.
std::string month_name(int month);                         // 1 gives "January"
std::string ordinal_number(int n);                         // 1 gives "1st", 12 "12th", 22 "22nd"
std::string day_month_year(int year, int month, int day);  // "2 May 2024"

// A record time ("2024-05-02T08:15:30Z", "...+02:00", floating, or a DATE's midnight) as a person reads it.
struct HumanTime {
    std::string date;  // "Thursday, 2 May 2024"
    std::string time;  // "08:15"
    std::string zone;  // "UTC", "UTC+02:00", or "" for a floating (local) time
};
// Nothing usable when the text is not a record time.
bool read_record_time(std::string_view text, HumanTime& out);

// The date of a record time moved by whole days, as "Thursday, 2 May 2024"; used for the last day of an all-day span
// whose end is exclusive.
std::string shifted_date(std::string_view text, int days);

}  // namespace calyvex::calendar_engine::writers
