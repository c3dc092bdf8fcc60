/*
 * Maps Windows time-zone names to IANA ids. A Windows id goes straight to ICU. A display name such
 * as "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi" is split into its parenthesised offset and
 * the places after it, and the places are looked up in a fixed table that gives the Windows id,
 * which can then go to ICU. A display name whose places are not in the table still gives its
 * offset, with an empty id, so a caller can fall back to a zone of that offset alone.
 */
#include "calendar-engine/reader/windows_zones.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>

#include "calendar-engine/text.h"

namespace calyvex::calendar_engine {
namespace {

// One table row: the places text of a display name and the Windows id it belongs to. Several rows
// may share one id.
struct DisplayNameZone {
    std::string_view places;  // the display name after its offset in parentheses
    std::string_view windows_id;
};

// The published display names of the Windows zones, by the places they name: the same text follows "(UTC±hh:mm)"
// in today's names and "(GMT±hh:mm)" in older ones; where a place was renamed, both forms are here.
constexpr DisplayNameZone DISPLAY_NAME_ZONES[] = {
    {"International Date Line West", "Dateline Standard Time"},
    {"Coordinated Universal Time-11", "UTC-11"},
    {"Aleutian Islands", "Aleutian Standard Time"},
    {"Hawaii", "Hawaiian Standard Time"},
    {"Marquesas Islands", "Marquesas Standard Time"},
    {"Alaska", "Alaskan Standard Time"},
    {"Coordinated Universal Time-09", "UTC-09"},
    {"Baja California", "Pacific Standard Time (Mexico)"},
    {"Tijuana, Baja California", "Pacific Standard Time (Mexico)"},
    {"Coordinated Universal Time-08", "UTC-08"},
    {"Pacific Time (US & Canada)", "Pacific Standard Time"},
    {"Pacific Time (US & Canada); Tijuana", "Pacific Standard Time"},
    {"Arizona", "US Mountain Standard Time"},
    {"Chihuahua, La Paz, Mazatlan", "Mountain Standard Time (Mexico)"},
    {"La Paz, Mazatlan", "Mountain Standard Time (Mexico)"},
    {"Mountain Time (US & Canada)", "Mountain Standard Time"},
    {"Yukon", "Yukon Standard Time"},
    {"Central America", "Central America Standard Time"},
    {"Central Time (US & Canada)", "Central Standard Time"},
    {"Easter Island", "Easter Island Standard Time"},
    {"Guadalajara, Mexico City, Monterrey", "Central Standard Time (Mexico)"},
    {"Saskatchewan", "Canada Central Standard Time"},
    {"Bogota, Lima, Quito, Rio Branco", "SA Pacific Standard Time"},
    {"Bogota, Lima, Quito", "SA Pacific Standard Time"},
    {"Chetumal", "Eastern Standard Time (Mexico)"},
    {"Eastern Time (US & Canada)", "Eastern Standard Time"},
    {"Haiti", "Haiti Standard Time"},
    {"Havana", "Cuba Standard Time"},
    {"Indiana (East)", "US Eastern Standard Time"},
    {"Turks and Caicos", "Turks And Caicos Standard Time"},
    {"Asuncion", "Paraguay Standard Time"},
    {"Atlantic Time (Canada)", "Atlantic Standard Time"},
    {"Caracas", "Venezuela Standard Time"},
    {"Cuiaba", "Central Brazilian Standard Time"},
    {"Manaus", "Central Brazilian Standard Time"},
    {"Georgetown, La Paz, Manaus, San Juan", "SA Western Standard Time"},
    {"Georgetown, La Paz, San Juan", "SA Western Standard Time"},
    {"Santiago", "Pacific SA Standard Time"},
    {"Newfoundland", "Newfoundland Standard Time"},
    {"Araguaina", "Tocantins Standard Time"},
    {"Brasilia", "E. South America Standard Time"},
    {"Cayenne, Fortaleza", "SA Eastern Standard Time"},
    {"City of Buenos Aires", "Argentina Standard Time"},
    {"Buenos Aires", "Argentina Standard Time"},
    {"Greenland", "Greenland Standard Time"},
    {"Montevideo", "Montevideo Standard Time"},
    {"Punta Arenas", "Magallanes Standard Time"},
    {"Saint Pierre and Miquelon", "Saint Pierre Standard Time"},
    {"Salvador", "Bahia Standard Time"},
    {"Coordinated Universal Time-02", "UTC-02"},
    {"Mid-Atlantic - Old", "Mid-Atlantic Standard Time"},
    {"Mid-Atlantic", "Mid-Atlantic Standard Time"},
    {"Azores", "Azores Standard Time"},
    {"Cabo Verde Is.", "Cape Verde Standard Time"},
    {"Cape Verde Is.", "Cape Verde Standard Time"},
    {"Coordinated Universal Time", "UTC"},
    {"Dublin, Edinburgh, Lisbon, London", "GMT Standard Time"},
    {"Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London", "GMT Standard Time"},
    {"Monrovia, Reykjavik", "Greenwich Standard Time"},
    {"Casablanca, Monrovia", "Greenwich Standard Time"},
    {"Sao Tome", "Sao Tome Standard Time"},
    {"Casablanca", "Morocco Standard Time"},
    {"Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "W. Europe Standard Time"},
    {"Belgrade, Bratislava, Budapest, Ljubljana, Prague", "Central Europe Standard Time"},
    {"Brussels, Copenhagen, Madrid, Paris", "Romance Standard Time"},
    {"Sarajevo, Skopje, Warsaw, Zagreb", "Central European Standard Time"},
    {"West Central Africa", "W. Central Africa Standard Time"},
    {"Amman", "Jordan Standard Time"},
    {"Athens, Bucharest", "GTB Standard Time"},
    {"Athens, Bucharest, Istanbul", "GTB Standard Time"},
    {"Beirut", "Middle East Standard Time"},
    {"Cairo", "Egypt Standard Time"},
    {"Chisinau", "E. Europe Standard Time"},
    {"Minsk", "Belarus Standard Time"},
    {"Damascus", "Syria Standard Time"},
    {"Gaza, Hebron", "West Bank Standard Time"},
    {"Harare, Pretoria", "South Africa Standard Time"},
    {"Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius", "FLE Standard Time"},
    {"Helsinki, Kiev, Riga, Sofia, Tallinn, Vilnius", "FLE Standard Time"},
    {"Jerusalem", "Israel Standard Time"},
    {"Juba", "South Sudan Standard Time"},
    {"Kaliningrad", "Kaliningrad Standard Time"},
    {"Khartoum", "Sudan Standard Time"},
    {"Tripoli", "Libya Standard Time"},
    {"Windhoek", "Namibia Standard Time"},
    {"Baghdad", "Arabic Standard Time"},
    {"Istanbul", "Turkey Standard Time"},
    {"Kuwait, Riyadh", "Arab Standard Time"},
    {"Moscow, St. Petersburg", "Russian Standard Time"},
    {"Moscow, St. Petersburg, Volgograd", "Russian Standard Time"},
    {"Nairobi", "E. Africa Standard Time"},
    {"Volgograd", "Volgograd Standard Time"},
    {"Tehran", "Iran Standard Time"},
    {"Abu Dhabi, Muscat", "Arabian Standard Time"},
    {"Astrakhan, Ulyanovsk", "Astrakhan Standard Time"},
    {"Baku", "Azerbaijan Standard Time"},
    {"Izhevsk, Samara", "Russia Time Zone 3"},
    {"Port Louis", "Mauritius Standard Time"},
    {"Saratov", "Saratov Standard Time"},
    {"Tbilisi", "Georgian Standard Time"},
    {"Yerevan", "Caucasus Standard Time"},
    {"Kabul", "Afghanistan Standard Time"},
    {"Ashgabat, Tashkent", "West Asia Standard Time"},
    {"Tashkent", "West Asia Standard Time"},
    {"Ekaterinburg", "Ekaterinburg Standard Time"},
    {"Islamabad, Karachi", "Pakistan Standard Time"},
    {"Qyzylorda", "Qyzylorda Standard Time"},
    {"Chennai, Kolkata, Mumbai, New Delhi", "India Standard Time"},
    {"Sri Jayawardenepura", "Sri Lanka Standard Time"},
    {"Kathmandu", "Nepal Standard Time"},
    {"Astana", "Central Asia Standard Time"},
    {"Dhaka", "Bangladesh Standard Time"},
    {"Omsk", "Omsk Standard Time"},
    {"Yangon (Rangoon)", "Myanmar Standard Time"},
    {"Bangkok, Hanoi, Jakarta", "SE Asia Standard Time"},
    {"Barnaul, Gorno-Altaysk", "Altai Standard Time"},
    {"Hovd", "W. Mongolia Standard Time"},
    {"Krasnoyarsk", "North Asia Standard Time"},
    {"Novosibirsk", "N. Central Asia Standard Time"},
    {"Tomsk", "Tomsk Standard Time"},
    {"Beijing, Chongqing, Hong Kong, Urumqi", "China Standard Time"},
    {"Irkutsk", "North Asia East Standard Time"},
    {"Kuala Lumpur, Singapore", "Singapore Standard Time"},
    {"Perth", "W. Australia Standard Time"},
    {"Taipei", "Taipei Standard Time"},
    {"Ulaanbaatar", "Ulaanbaatar Standard Time"},
    {"Eucla", "Aus Central W. Standard Time"},
    {"Chita", "Transbaikal Standard Time"},
    {"Osaka, Sapporo, Tokyo", "Tokyo Standard Time"},
    {"Pyongyang", "North Korea Standard Time"},
    {"Seoul", "Korea Standard Time"},
    {"Yakutsk", "Yakutsk Standard Time"},
    {"Adelaide", "Cen. Australia Standard Time"},
    {"Darwin", "AUS Central Standard Time"},
    {"Brisbane", "E. Australia Standard Time"},
    {"Canberra, Melbourne, Sydney", "AUS Eastern Standard Time"},
    {"Guam, Port Moresby", "West Pacific Standard Time"},
    {"Hobart", "Tasmania Standard Time"},
    {"Vladivostok", "Vladivostok Standard Time"},
    {"Lord Howe Island", "Lord Howe Standard Time"},
    {"Bougainville Island", "Bougainville Standard Time"},
    {"Chokurdakh", "Russia Time Zone 10"},
    {"Magadan", "Magadan Standard Time"},
    {"Norfolk Island", "Norfolk Standard Time"},
    {"Sakhalin", "Sakhalin Standard Time"},
    {"Solomon Is., New Caledonia", "Central Pacific Standard Time"},
    {"Magadan, Solomon Is., New Caledonia", "Central Pacific Standard Time"},
    {"Anadyr, Petropavlovsk-Kamchatsky", "Russia Time Zone 11"},
    {"Auckland, Wellington", "New Zealand Standard Time"},
    {"Coordinated Universal Time+12", "UTC+12"},
    {"Fiji", "Fiji Standard Time"},
    {"Fiji, Kamchatka, Marshall Is.", "Fiji Standard Time"},
    {"Chatham Islands", "Chatham Islands Standard Time"},
    {"Coordinated Universal Time+13", "UTC+13"},
    {"Nuku'alofa", "Tonga Standard Time"},
    {"Samoa", "Samoa Standard Time"},
    {"Kiritimati Island", "Line Islands Standard Time"},
};

// Reads the two ASCII digits at text[at] and text[at + 1] into value. It is false when either byte
// is not a digit or fewer than two bytes remain, and value is then left as it was.
bool two_digits(std::string_view text, std::size_t at, int& value) {
    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
        return false;
    }
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// The offset of "(UTC±hh:mm)", "(GMT±hh:mm)", "(UTC)" or "(GMT)" at the start of the text, with the length it takes.
std::optional<std::pair<int, std::size_t>> parenthesised_offset(std::string_view text) {
    // Only upper-case "(UTC" or "(GMT" opens an offset; "(utc+01:00) ..." gives nullopt.
    if (!text.starts_with("(UTC") && !text.starts_with("(GMT")) {
        return std::nullopt;
    }
    // "(UTC)" and "(GMT)" mean offset 0 and take 5 bytes. A bare "(UTC" of 4 bytes fails the size
    // check below.
    if (text.size() > 4 && text[4] == ')') {
        return std::pair{0, std::size_t{5}};
    }
    int hours = 0;
    int minutes = 0;
    // The form must be exactly sign, two digits, colon, two digits and ")", 11 bytes in all.
    // "(UTC+5:30)" fails because its hour has one digit. An hour above 14 or a minute above 59 is
    // refused, while "+00:00" and "-00:00" both pass and give 0.
    if (text.size() < 11 || (text[4] != '+' && text[4] != '-') || !two_digits(text, 5, hours) || text[7] != ':' ||
        !two_digits(text, 8, minutes) || text[10] != ')' || hours > 14 || minutes > 59) {
        return std::nullopt;
    }
    // "(UTC-03:30)" gives (3 * 60 + 30) * 60 = 12600, negated to -12600 by the sign, with length
    // 11.
    const int seconds = (hours * 60 + minutes) * 60;
    return std::pair{text[4] == '-' ? -seconds : seconds, std::size_t{11}};
}

}  // namespace

// An empty or unknown id gives "": ICU either fails or leaves iana empty, and both come back as
// "".
std::string iana_zone_for_windows_id(std::string_view windows_id) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString iana;
    // With no region given, ICU returns the zone it maps the Windows id to by default.
    icu::TimeZone::getIDForWindowsID(
        icu::UnicodeString::fromUTF8(icu::StringPiece(windows_id.data(), static_cast<int32_t>(windows_id.size()))),
        nullptr, iana, status);
    if (U_FAILURE(status) || iana.isEmpty()) {
        return {};
    }
    std::string out;
    iana.toUTF8String(out);
    return out;
}

// Returns nullopt only when the TZID does not open with an offset this reader accepts; otherwise
// the offset is always set, and windows_id is set only when the places match a table row.
std::optional<WindowsDisplayName> read_windows_display_name(std::string_view tzid) {
    const auto offset = parenthesised_offset(tzid);
    if (!offset) {
        return std::nullopt;
    }
    // Drops the offset text, so "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi" leaves "
    // Chennai, Kolkata, Mumbai, New Delhi" before the loop below.
    std::string_view places = tzid.substr(offset->second);
    // Only leading spaces are removed; trailing blanks or a tab stay and must then match a row as
    // they are.
    while (!places.empty() && places.front() == ' ') {
        places.remove_prefix(1);
    }
    WindowsDisplayName name{.offset_seconds = offset->first, .windows_id = {}};
    // The table is searched from the top and the first row whose places equal_ignoring_case
    // accepts wins. Rows that share a place text do not occur, so the order matters only for
    // speed.
    for (const DisplayNameZone& zone : DISPLAY_NAME_ZONES) {
        if (equals_ignoring_case(zone.places, places)) {
            name.windows_id = zone.windows_id;
            break;
        }
    }
    // A name whose places match no row still comes back, with its offset and an empty windows_id,
    // so a caller can still build a zone at that offset.
    return name;
}

}  // namespace calyvex::calendar_engine
