/*
 * Turns one calendar item into the property lists of a message: the message's own properties, one
 * list per recipient, one per attachment, and, for a recurring appointment, one embedded message
 * per override the pattern holds. item_properties reads the item's text once and adds the
 * mail-style envelope, the recipients and the carried attachments. It then adds the named
 * properties of the item's class: task, journal, or appointment for anything else. Named ids come
 * from the registry passed in, which exception messages share by calling item_properties again for
 * each override. Every list is sorted by id before it is returned.
 */
#include "calendar-engine/writers/mapi/item_properties.h"

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/reader/time_zones.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/item_message.h"
#include "calendar-engine/writers/mapi/item_details.h"
#include "calendar-engine/writers/mapi/property_tags.h"
#include "calendar-engine/writers/mapi/recurrence_pattern.h"
#include "calendar-engine/writers/mapi/time_zone_definition.h"
#include "calendar-engine/writers/text/mime_text.h"
#include "calendar-engine/writers/text/naming.h"
#include "calendar-engine/writers/text/record_time.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

// The sender's address as the message formats keep it: as written, one without "@" too, so long as it is one word.
std::string kept_address(const std::string& address) {
    // An address with a space, tab or angle bracket is dropped, so the sender gets a name but no
    // address fields. "alice" with no domain is kept.
    return address.find_first_of(" \t<>") == std::string::npos ? address : std::string();
}

// The mail-style parts of the message, shared by every class.
void add_envelope(const ItemToWrite& item, const ItemText& text, const WriteSettings& settings, PropertyList& out) {
    const CalendarItem& source = item.item;
    out.push_back(string_property(tags::subject, source.subject));
    out.push_back(string_property(tags::normalized_subject, source.subject));
    out.push_back(string_property(tags::conversation_topic, source.subject));
    out.push_back(string_property(tags::body, to_crlf(source.preview)));
    // The id is built from the item's id alone, so the same item gives the same Message-ID on
    // every run.
    out.push_back(string_property(tags::internet_message_id, "<" + source.id + "@calyvex.invalid>"));
    out.push_back(int32_property(tags::internet_codepage, tags::codepage_utf8));
    out.push_back(int32_property(tags::store_support_mask, tags::store_unicode_ok));
    out.push_back(int32_property(tags::importance, importance_of(text)));
    out.push_back(int32_property(tags::sensitivity, 0));

    // Every time of the message comes from the item itself, so the file is the same on every run.
    const std::int64_t when = message_unix_time(source, settings.fallback_unix_seconds);
    for (std::uint16_t id :
         {tags::client_submit_time, tags::message_delivery_time, tags::creation_time, tags::last_modification_time}) {
        out.push_back(time_property(id, when));
    }
    // Only carried attachments count, so an item whose attachments are not carried is written as
    // having none.
    const bool attached = !item.carried.empty();
    out.push_back(int32_property(tags::message_flags,
                                 tags::message_flag_read | (attached ? tags::message_flag_has_attachment : 0)));
    out.push_back(boolean_property(tags::has_attachments, attached));

    if (!source.from.empty()) {
        Person organizer = parse_person(source.from);
        // With no display name, the address stands in for it.
        const std::string name = organizer.name.empty() ? organizer.address : organizer.name;
        out.push_back(string_property(tags::sender_name, name));
        out.push_back(string_property(tags::sent_representing_name, name));
        const std::string address = kept_address(organizer.address);
        // The address properties and their SMTP types are written together or not at all.
        if (!address.empty()) {
            for (std::uint16_t id : {tags::sender_email_address, tags::sender_smtp_address,
                                     tags::sent_representing_email_address, tags::sent_representing_smtp_address}) {
                out.push_back(string_property(id, address));
            }
            out.push_back(string_property(tags::sender_address_type, "SMTP"));
            out.push_back(string_property(tags::sent_representing_address_type, "SMTP"));
        }
    }
}

std::int32_t recipient_type_for(const AttendeeRole& role) {
    // A resource goes to Bcc even when its ROLE is also optional.
    if (role.resource) {
        return tags::recipient_bcc;
    }
    return role.optional ? tags::recipient_cc : tags::recipient_to;
}

// One list per attendee, and the To, Cc and Bcc display lines that name them.
void add_recipients(const ItemToWrite& item, const ItemText& text, MessageProperties& out) {
    const std::vector<std::string> people = split_people(item.item.to);
    std::vector<AttendeeRole> roles = attendee_roles(text);
    // Roles are matched to people by position, so they are used only when the counts agree.
    // Otherwise every person gets a To role with no track status.
    if (roles.size() != people.size()) {
        // The reader dropped or merged an attendee line: keep every person, as required.
        roles.assign(people.size(), AttendeeRole{});
    }
    std::string display[3];
    for (std::size_t i = 0; i < people.size(); ++i) {
        Person person = parse_person(people[i]);
        const std::string name = person.name.empty() ? person.address : person.name;
        const std::int32_t type = recipient_type_for(roles[i]);
        // The slot is the recipient type less one, so display[0], [1] and [2] feed the To, Cc and
        // Bcc lines only while recipient_to, recipient_cc and recipient_bcc are 1, 2 and 3.
        std::string& line = display[type - 1];
        // Names are joined with "; ", for example "Ann; Bob".
        line += (line.empty() ? "" : "; ") + name;

        PropertyList recipient;
        // Rows are numbered by the person's place in the To field, whatever their recipient type.
        recipient.push_back(int32_property(tags::row_id, static_cast<std::int32_t>(i)));
        recipient.push_back(int32_property(tags::recipient_type, type));
        recipient.push_back(int32_property(tags::object_type, tags::object_mail_user));
        recipient.push_back(int32_property(tags::display_type, 0));
        recipient.push_back(int32_property(tags::recipient_flags, 1));
        recipient.push_back(int32_property(tags::recipient_track_status, roles[i].track_status));
        recipient.push_back(string_property(tags::display_name, name));
        recipient.push_back(string_property(tags::recipient_display_name, name));
        recipient.push_back(string_property(tags::address_type, "SMTP"));
        recipient.push_back(string_property(tags::email_address, person.address));
        recipient.push_back(string_property(tags::smtp_address, person.address));
        out.recipients.push_back(std::move(recipient));
    }
    // All three display lines are written, empty ones included.
    out.message.push_back(string_property(tags::display_to, display[0]));
    out.message.push_back(string_property(tags::display_cc, display[1]));
    out.message.push_back(string_property(tags::display_bcc, display[2]));
}

void add_attachments(const ItemToWrite& item, MessageProperties& out) {
    for (std::size_t i = 0; i < item.carried.size(); ++i) {
        // carried holds indexes into the item's attachments, and carried_bytes holds the bytes of
        // each in the same order.
        const Attachment& attachment = item.item.attachments[item.carried[i]];
        const std::string name = attachment_file_name(attachment, item.carried[i]);
        const std::string& bytes = item.carried_bytes[i];
        PropertyList list;
        list.push_back(int32_property(tags::attach_number, static_cast<std::int32_t>(i)));
        list.push_back(int32_property(tags::attach_method, tags::attach_by_value));
        list.push_back(int32_property(tags::object_type, tags::object_attachment));
        list.push_back(int32_property(tags::rendering_position, -1));
        // A size above the largest 32-bit value is written as that value.
        list.push_back(int32_property(tags::attach_size, static_cast<std::int32_t>(std::min<std::size_t>(
                                                             bytes.size(), std::numeric_limits<std::int32_t>::max()))));
        list.push_back(string_property(tags::display_name, name));
        list.push_back(string_property(tags::attach_long_filename, name));
        list.push_back(string_property(tags::attach_filename, name));
        const std::size_t dot = name.rfind('.');
        // The extension starts at the last dot and keeps it: "notes.tar.gz" gives ".gz". A name
        // such as ".profile", whose only dot is its first character, gives none.
        if (dot != std::string::npos && dot > 0) {
            list.push_back(string_property(tags::attach_extension, name.substr(dot)));
        }
        list.push_back(string_property(tags::attach_mime_tag, attachment.media_type));
        list.push_back(binary_property(tags::attach_data_binary, bytes));
        out.attachments.push_back(std::move(list));
    }
}

// Adds the named properties of the item's class.
class NamedAdder {
  public:
    // Holds the registry and the list by reference, so both must outlive the adder. Each method
    // resolves the named id through the registry, then appends one property.
    NamedAdder(NamedPropertyRegistry& registry, PropertyList& out) : registry_(registry), out_(out) {}
    void time(const Guid& set, std::uint32_t lid, std::int64_t unix_seconds) {
        out_.push_back(time_property(id(set, lid), unix_seconds));
    }
    void int32(const Guid& set, std::uint32_t lid, std::int32_t value) {
        out_.push_back(int32_property(id(set, lid), value));
    }
    void boolean(const Guid& set, std::uint32_t lid, bool value) {
        out_.push_back(boolean_property(id(set, lid), value));
    }
    void string(const Guid& set, std::uint32_t lid, std::string_view value) {
        out_.push_back(string_property(id(set, lid), value));
    }
    void floating(const Guid& set, std::uint32_t lid, double value) {
        out_.push_back({id(set, lid), PropertyType::floating64, floating64_value(value)});
    }
    void binary(const Guid& set, std::uint32_t lid, std::string value) {
        out_.push_back(binary_property(id(set, lid), std::move(value)));
    }
    // Keywords are named by a string, not by a numeric id.
    void strings(const Guid& set, std::string name, const std::vector<std::string>& values) {
        out_.push_back(multiple_string_property(registry_.id_for(named(set, std::move(name))), values));
    }

  private:
    std::uint16_t id(const Guid& set, std::uint32_t lid) { return registry_.id_for(named(set, lid)); }
    NamedPropertyRegistry& registry_;
    PropertyList& out_;
};

std::int32_t minutes_between(std::int64_t from, std::int64_t to) {
    // Integer division truncates toward zero: 150 seconds give 2 minutes, and -90 seconds give -1.
    return static_cast<std::int32_t>((to - from) / 60);
}

// The first alarm the fields can hold, counted back from `anchor` (an appointment's start, a task's due date or
// start); an absolute one needs no anchor. An appointment's reminder time is its start, a task's the moment itself.
void add_reminder(NamedAdder& add, const ItemText& text, std::optional<std::int64_t> anchor, bool task) {
    const std::optional<Reminder>& reminder = text.reminder;
    bool signalled = false;
    std::int64_t signal = 0;
    std::int32_t before = 0;
    // An absolute reminder keeps its own instant. The lead time is counted only when the anchor is
    // at or after that instant; otherwise it stays 0.
    if (reminder && reminder->at) {
        signalled = true;
        signal = *reminder->at;
        if (anchor && *anchor >= signal) {
            before = minutes_between(signal, *anchor);
        }
    } else if (reminder && anchor) {
        signalled = true;
        before = reminder->minutes_before_start;
        // A relative reminder needs an anchor. With the anchor at 36,000 and 45 minutes before,
        // the signal is 36,000 - 2,700 = 33,300.
        signal = *anchor - std::int64_t{before} * 60;
    }
    // An appointment with no start gets no reminder, even an absolute one, while a task keeps an
    // absolute reminder without any date.
    signalled = signalled && (task || anchor);
    // The reminder-set flag is written even when false; only then are the other reminder fields
    // left out.
    add.boolean(psetid_common, lids::reminder_set, signalled);
    if (signalled) {
        add.int32(psetid_common, lids::reminder_delta, before);
        // An appointment reaches this point only with an anchor, so its reminder time is its
        // start.
        add.time(psetid_common, lids::reminder_time, task ? signal : anchor.value_or(signal));
        add.time(psetid_common, lids::reminder_signal_time, signal);
    }
}

// Wall-clock seconds of a record time, read as if UTC: what the recurrence pattern counts in.
std::optional<std::int64_t> wall_clock(std::string_view record_time) {
    // Only the first 19 characters are kept. With Z added, record_time_to_unix reads that wall
    // clock as if it were UTC. A shorter time gives nothing.
    if (record_time.size() < 19) {
        return std::nullopt;
    }
    return record_time_to_unix(std::string(record_time.substr(0, 19)) + "Z");
}

std::vector<std::int64_t> wall_clocks(const std::vector<std::string>& record_times) {
    std::vector<std::int64_t> out;
    for (const auto& time : record_times) {
        // A time that cannot be read is dropped, so the result can be shorter than its input.
        if (auto seconds = wall_clock(time)) {
            out.push_back(*seconds);
        }
    }
    return out;
}

// The zone of a series' start, or nullptr when it names none that resolves.
icaltimezone* start_zone(const ItemToWrite& item, const ItemText& text, const WriteSettings& settings) {
    std::string tzid;
    for (const RawProperty& property : text.own) {
        // The first DTSTART whose TZID gives a non-empty zone name wins; later ones are not read.
        if (property.name == "DTSTART" && tzid.empty()) {
            tzid = zone_name(parameter_value(property.params, "TZID"));
        }
    }
    // No zone callback in the settings means no zone.
    return tzid.empty() || !settings.zone ? nullptr : settings.zone(tzid, item.item.calendar_index);
}

// A time of an override in the wall clock of its series' start, which the pattern counts in: converted into the
// start's zone (or UTC), taken as written for a floating or all-day series.
std::optional<std::int64_t> series_wall_clock(const std::string& series_start, icaltimezone* zone,
                                              std::string_view record_time) {
    // Only a start longer than 19 characters has a zone or offset after its wall clock. A shorter
    // one is treated as floating or all-day.
    if (series_start.size() <= 19) {
        return wall_clock(record_time);
    }
    const auto moment = record_time_to_unix(record_time);
    if (!moment) {
        return std::nullopt;
    }
    if (series_start.ends_with("Z")) {
        return moment;
    }
    // The instant's local fields in the zone are read back as UTC, giving wall-clock seconds. For
    // example, 08:00Z in a zone one hour ahead gives 09:00 as if UTC.
    if (zone != nullptr) {
        const icaltimetype local = icaltime_from_timet_with_zone(static_cast<time_t>(*moment), 0, zone);
        return static_cast<std::int64_t>(icaltime_as_timet_with_zone(local, icaltimezone_get_utc_timezone()));
    }
    // A zone that does not resolve: at the offset of the series' start.
    const auto wall_start = wall_clock(series_start);
    const auto start = record_time_to_unix(series_start);
    // The start's wall clock less its instant is its offset, which is applied to the override's
    // instant. If either part cannot be read, the result is nothing.
    return wall_start && start ? std::optional(*moment + (*wall_start - *start)) : std::nullopt;
}

// The appointment's recurrence pattern, with its overrides as exceptions, and which of them it holds.
struct SeriesPattern {
    // Empty when the item has no rule or no readable start, or when appointment_recurrence_blob
    // gives none.
    std::optional<std::string> blob;
    std::vector<bool> placed;                           // by the index in item.overrides
    std::vector<std::optional<MovedOccurrence>> times;  // likewise; nothing for times that cannot be read
};

SeriesPattern series_pattern(const ItemToWrite& item, const ItemText& text, const WriteSettings& settings) {
    const CalendarItem& source = item.item;
    SeriesPattern out;
    // Both vectors are sized before any early return, so callers can index them by override in
    // every case.
    out.placed.assign(item.overrides.size(), false);
    out.times.resize(item.overrides.size());
    const auto wall_start = wall_clock(source.start);
    if (source.recurrence.empty() || !wall_start) {
        return out;
    }
    // The zone is looked up only when there are overrides to convert.
    icaltimezone* zone = item.overrides.empty() ? nullptr : start_zone(item, text, settings);
    std::vector<std::size_t> indexes;
    std::vector<MovedOccurrence> moved_list;
    for (std::size_t i = 0; i < item.overrides.size(); ++i) {
        const CalendarItem& override_item = item.overrides[i].item;
        const auto original = series_wall_clock(source.start, zone, override_item.recurrence_id);
        const auto start = series_wall_clock(source.start, zone, override_item.start);
        // An override whose original or new start cannot be read is left out of the pattern and
        // stays unplaced.
        if (!original || !start) {
            continue;
        }
        // A missing or unreadable end falls back to the start, giving a zero-length occurrence.
        // Subject and location are set only where the override differs from the series.
        MovedOccurrence moved{
            .original_local = *original,
            .start_local = *start,
            .end_local = series_wall_clock(source.start, zone, override_item.effective_end).value_or(*start),
            .subject = std::nullopt,
            .location = std::nullopt};
        if (override_item.subject != source.subject) {
            moved.subject = override_item.subject;
        }
        if (override_item.location != source.location) {
            moved.location = override_item.location;
        }
        out.times[i] = moved;
        moved_list.push_back(std::move(moved));
        // indexes maps each entry of moved_list back to its override, since skipped overrides
        // leave gaps.
        indexes.push_back(i);
    }
    std::vector<bool> placed;
    // The pattern's end is the item's end, or its start when the end cannot be read.
    out.blob = appointment_recurrence_blob(source.recurrence, *wall_start,
                                           wall_clock(source.effective_end).value_or(*wall_start),
                                           wall_clocks(source.excluded_starts), wall_clocks(source.added_starts),
                                           wall_clock(source.recurrence_until), moved_list, &placed);
    // Placement is copied only when there is a pattern; without one, every override stays
    // unplaced.
    if (out.blob) {
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            out.placed[indexes[k]] = placed[k];
        }
    }
    return out;
}

void add_appointment(NamedAdder& add, const ItemToWrite& item, const ItemText& text, const WriteSettings& settings,
                     std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                     std::optional<std::string> pattern) {
    const CalendarItem& source = item.item;
    if (start) {
        // With no readable end the appointment ends at its start, so its duration is 0.
        const std::int64_t finish = end.value_or(*start);
        add.time(psetid_appointment, lids::appointment_start_whole, *start);
        add.time(psetid_appointment, lids::appointment_end_whole, finish);
        add.int32(psetid_appointment, lids::appointment_duration, minutes_between(*start, finish));
        add.time(psetid_common, lids::common_start, *start);
        add.time(psetid_common, lids::common_end, finish);
    }
    add.boolean(psetid_appointment, lids::appointment_sub_type, source.all_day);
    add.string(psetid_appointment, lids::location, source.location);
    add.int32(psetid_appointment, lids::busy_status, busy_status(text, source.status));
    const bool cancelled = equals_ignoring_case(source.status, "CANCELLED");
    // Any attendee in the To field makes the item a meeting, and STATUS:CANCELLED adds the
    // cancelled flag.
    add.int32(psetid_appointment, lids::appointment_state_flags,
              (source.to.empty() ? 0 : tags::state_meeting) | (cancelled ? tags::state_cancelled : 0));

    // A rule the pattern cannot hold leaves the item as its first occurrence; the body's Repeats line names the rule.
    add.boolean(psetid_appointment, lids::recurring, pattern.has_value());
    // The type, rule text and blob are written only alongside a pattern. The blob is moved out
    // last because the type is read from it.
    if (pattern) {
        add.int32(psetid_appointment, lids::recurrence_type, recurrence_type_of(*pattern));
        add.string(psetid_appointment, lids::recurrence_pattern, source.recurrence);
        add.binary(psetid_appointment, lids::appointment_recur, std::move(*pattern));
    }
    // The time zone properties are written all together or not at all, as appointment_zone gives
    // them.
    if (std::optional<AppointmentZone> zone = appointment_zone(item, text, settings)) {
        add.binary(psetid_appointment, lids::time_zone_struct, std::move(zone->zone_struct));
        add.string(psetid_appointment, lids::time_zone_description, zone->description);
        add.binary(psetid_appointment, lids::time_zone_definition_start_display, std::move(zone->start_display));
        add.binary(psetid_appointment, lids::time_zone_definition_end_display, std::move(zone->end_display));
        add.binary(psetid_appointment, lids::time_zone_definition_recur, std::move(zone->recurrence));
    }
    // Passing false makes the reminder time the start rather than the signal.
    add_reminder(add, text, start, false);
}

void add_task(NamedAdder& add, const ItemToWrite& item, const ItemText& text, std::optional<std::int64_t> start,
              std::optional<std::int64_t> due) {
    const CalendarItem& source = item.item;
    if (start) {
        add.time(psetid_task, lids::task_start_date, *start);
        add.time(psetid_common, lids::common_start, *start);
    }
    if (due) {
        add.time(psetid_task, lids::task_due_date, *due);
        add.time(psetid_common, lids::common_end, *due);
    }
    const TaskState state = task_state(text, source.status);
    add.int32(psetid_task, lids::task_status, state.status);
    // The percent is written as a fraction: 50 gives 0.5, and a completed task gives 1.0.
    add.floating(psetid_task, lids::percent_complete, state.percent / 100.0);
    // Complete follows the status, so 100 percent without STATUS:COMPLETED is not complete.
    add.boolean(psetid_task, lids::task_complete, state.status == 2);
    if (auto completed = completed_at(text)) {
        add.time(psetid_task, lids::task_date_completed, *completed);
    }
    // A task's reminder counts back from its due date, or from its start when there is no readable
    // due date.
    add_reminder(add, text, due ? due : start, true);

    // A recurring to-do counts its occurrences from its start, else from its due date; one with added dates stays a
    // single task, as the task pattern holds no exceptions.
    const auto wall_start = wall_clock(source.start.empty() ? source.due : source.start);
    // No rule, no readable start or due date, or any added date leaves the task single. So does a
    // rule for which task_recurrence_blob gives no pattern.
    if (!source.recurrence.empty() && wall_start && source.added_starts.empty()) {
        if (auto pattern = task_recurrence_blob(source.recurrence, *wall_start, wall_clocks(source.excluded_starts),
                                                wall_clock(source.recurrence_until))) {
            add.boolean(psetid_task, lids::task_f_recurring, true);
            add.binary(psetid_task, lids::task_recurrence, std::move(*pattern));
        }
    }
}

void add_journal(NamedAdder& add, std::optional<std::int64_t> start, std::optional<std::int64_t> end) {
    // Every journal entry is written with the log type Note.
    add.string(psetid_log, lids::log_type, "Note");
    if (start) {
        // As for an appointment, a missing end gives a zero-length entry.
        const std::int64_t finish = end.value_or(*start);
        add.time(psetid_log, lids::log_start, *start);
        add.time(psetid_log, lids::log_end, finish);
        add.int32(psetid_log, lids::log_duration, minutes_between(*start, finish));
        add.time(psetid_common, lids::common_start, *start);
        add.time(psetid_common, lids::common_end, finish);
    }
}

void sort_by_id(PropertyList& list) {
    // The sort is stable, so properties with the same id keep the order they were added in.
    std::stable_sort(list.begin(), list.end(), [](const Property& a, const Property& b) { return a.id < b.id; });
}

// Each override the pattern holds as an exception: a hidden attachment whose message is the override's own, marked
// with the original start it replaces.
void add_exceptions(const ItemToWrite& item, const WriteSettings& settings, NamedPropertyRegistry& registry,
                    const SeriesPattern& pattern, MessageProperties& out) {
    for (std::size_t i = 0; i < item.overrides.size(); ++i) {
        const ItemOverride& override_item = item.overrides[i];
        const auto replaced = record_time_to_unix(override_item.item.recurrence_id);
        // This is the same test as in overrides_left_out, so the two agree on which overrides are
        // written.
        if (!pattern.placed[i] || !replaced) {
            continue;
        }
        // placed is only true for overrides whose times were read, so times[i] holds a value here.
        const MovedOccurrence& times = *pattern.times[i];
        const ItemToWrite exception{
            override_item.item, override_item.raw, item.position, item.file_stem, {}, {}, nullptr};
        // The override is written as a message of its own through item_properties. It shares the
        // registry, so its named ids match the series' ids.
        MessageProperties message = item_properties(exception, settings, registry);
        message.message_class = tags::exception_message_class;
        // The class property is replaced where it stands rather than added again, so the message
        // holds only one.
        for (Property& property : message.message) {
            if (property.id == tags::message_class) {
                property = string_property(tags::message_class, message.message_class);
            }
        }
        NamedAdder add(registry, message.message);
        add.time(psetid_appointment, lids::exception_replace_time, *replaced);
        // The replace time is added after item_properties has sorted the list, so the list is
        // sorted again.
        sort_by_id(message.message);

        PropertyList list;
        // Exception attachments are numbered after the carried attachments already in
        // out.attachments.
        list.push_back(int32_property(tags::attach_number, static_cast<std::int32_t>(out.attachments.size())));
        list.push_back(int32_property(tags::attach_method, tags::attach_embedded_message));
        list.push_back(int32_property(tags::object_type, tags::object_attachment));
        list.push_back(int32_property(tags::rendering_position, -1));
        list.push_back(string_property(tags::display_name, override_item.item.subject));
        // The data property has an object type and no bytes. The message itself goes into
        // out.embedded, which grows in step with these attachments.
        list.push_back({tags::attach_data_binary, PropertyType::object, {}});
        // The exception's start and end are the pattern's wall-clock seconds, not instants.
        list.push_back(time_property(tags::exception_start_time, times.start_local));
        list.push_back(time_property(tags::exception_end_time, times.end_local));
        list.push_back(int32_property(tags::attachment_flags, tags::attachment_flag_exception));
        list.push_back(boolean_property(tags::attachment_hidden, true));
        sort_by_id(list);
        out.attachments.push_back(std::move(list));
        out.embedded.push_back(std::move(message));
    }
}

}  // namespace

std::vector<std::size_t> overrides_left_out(const ItemToWrite& item, const WriteSettings& settings) {
    std::vector<std::size_t> out;
    // With no overrides, nothing is left out and the text is not read.
    if (item.overrides.empty()) {
        return out;
    }
    const SeriesPattern pattern = series_pattern(item, read_item_text(item.raw), settings);
    for (std::size_t i = 0; i < item.overrides.size(); ++i) {
        // Kept in step with add_exceptions: an override is left out when the pattern did not place
        // it or when its original start cannot be read.
        if (!pattern.placed[i] || !record_time_to_unix(item.overrides[i].item.recurrence_id)) {
            out.push_back(i);
        }
    }
    return out;
}

std::string message_class_for(const std::string& component_type) {
    if (component_type == "VTODO") {
        return "IPM.Task";
    }
    if (component_type == "VJOURNAL") {
        return "IPM.Activity";
    }
    // Any other component type, VEVENT or an unknown one, becomes an appointment.
    return "IPM.Appointment";
}

MessageProperties item_properties(const ItemToWrite& item, const WriteSettings& settings,
                                  NamedPropertyRegistry& registry) {
    const CalendarItem& source = item.item;
    const ItemText text = read_item_text(item.raw);
    MessageProperties out;
    out.message_class = message_class_for(source.component_type);
    out.message.push_back(string_property(tags::message_class, out.message_class));
    add_envelope(item, text, settings, out.message);
    add_recipients(item, text, out);
    add_attachments(item, out);

    NamedAdder add(registry, out.message);
    // An unreadable start leaves start empty, and each class then leaves out its start fields.
    const auto start = record_time_to_unix(source.start);
    if (source.component_type == "VTODO") {
        // A to-do's due date is its DUE, or its end when DUE is empty.
        add_task(add, item, text, start, record_time_to_unix(source.due.empty() ? source.end : source.due));
    } else if (source.component_type == "VJOURNAL") {
        add_journal(add, start, record_time_to_unix(source.effective_end));
    } else {
        // The blob is moved into add_appointment, but placed and times stay behind for
        // add_exceptions.
        SeriesPattern pattern = series_pattern(item, text, settings);
        add_appointment(add, item, text, settings, start, record_time_to_unix(source.effective_end),
                        std::move(pattern.blob));
        add_exceptions(item, settings, registry, pattern, out);
    }
    // Keywords are written for every class, but only when there is at least one.
    if (const std::vector<std::string> keywords = category_values(text); !keywords.empty()) {
        add.strings(ps_public_strings, tags::keywords_name, keywords);
    }

    // Properties were appended class by class, so each list is sorted by id once, at the end.
    sort_by_id(out.message);
    for (auto& list : out.recipients) {
        sort_by_id(list);
    }
    for (auto& list : out.attachments) {
        sort_by_id(list);
    }
    return out;
}

}  // namespace calyvex::calendar_engine::writers::mapi
