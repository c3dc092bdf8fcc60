// The property ids the message writers write.

#pragma once

#include <cstdint>

#include "calendar-engine/writers/mapi/named_properties.h"

// The property ids this engine writes, with their names in the published message formats. Ids below 0x8000 are
// fixed; the named ones are (property set, LID) pairs that a NamedPropertyRegistry maps to the ids of one file.
namespace calyvex::calendar_engine::writers::mapi::tags {

// Message.
inline constexpr std::uint16_t message_class = 0x001A;
// Every tag in this namespace is below 0x8000, so each is written as it stands and never goes
// through a NamedPropertyRegistry.
inline constexpr std::uint16_t importance = 0x0017;
inline constexpr std::uint16_t sensitivity = 0x0036;
inline constexpr std::uint16_t subject = 0x0037;
inline constexpr std::uint16_t client_submit_time = 0x0039;
// The sent_representing_* ids repeat the sender_* trio below (name, address type, address). The
// SMTP forms of the two sit side by side at 0x5D01 and 0x5D02.
inline constexpr std::uint16_t sent_representing_name = 0x0042;
inline constexpr std::uint16_t sent_representing_address_type = 0x0064;
inline constexpr std::uint16_t sent_representing_email_address = 0x0065;
inline constexpr std::uint16_t conversation_topic = 0x0070;
inline constexpr std::uint16_t sender_name = 0x0C1A;
inline constexpr std::uint16_t sender_address_type = 0x0C1E;
inline constexpr std::uint16_t sender_email_address = 0x0C1F;
// The three display ids run in the opposite order to the recipient type values they pair with:
// display_bcc is lowest at 0x0E02, recipient_bcc highest at 3.
inline constexpr std::uint16_t display_bcc = 0x0E02;
inline constexpr std::uint16_t display_cc = 0x0E03;
inline constexpr std::uint16_t display_to = 0x0E04;
inline constexpr std::uint16_t message_delivery_time = 0x0E06;
// message_flags takes the message_flag_* bits OR'd together: a read message with attachments is
// 0x01 | 0x10 = 0x11.
inline constexpr std::uint16_t message_flags = 0x0E07;
inline constexpr std::uint16_t has_attachments = 0x0E1B;
inline constexpr std::uint16_t normalized_subject = 0x0E1D;
inline constexpr std::uint16_t body = 0x1000;
inline constexpr std::uint16_t internet_message_id = 0x1035;
inline constexpr std::uint16_t creation_time = 0x3007;
inline constexpr std::uint16_t last_modification_time = 0x3008;
// store_support_mask takes store_unicode_ok (0x00040000), and internet_codepage takes
// codepage_utf8 (65001), the Windows code-page number for UTF-8.
inline constexpr std::uint16_t store_support_mask = 0x340D;
inline constexpr std::uint16_t internet_codepage = 0x3FDE;
inline constexpr std::uint16_t sender_smtp_address = 0x5D01;
inline constexpr std::uint16_t sent_representing_smtp_address = 0x5D02;

// Recipients.
inline constexpr std::uint16_t recipient_type = 0x0C15;
// One tag serves both row kinds. It takes object_mail_user (6) on a recipient list and
// object_attachment (7) on an attachment list.
inline constexpr std::uint16_t object_type = 0x0FFE;
inline constexpr std::uint16_t row_id = 0x3000;
inline constexpr std::uint16_t display_name = 0x3001;
inline constexpr std::uint16_t address_type = 0x3002;
inline constexpr std::uint16_t email_address = 0x3003;
inline constexpr std::uint16_t display_type = 0x3900;
inline constexpr std::uint16_t smtp_address = 0x39FE;
inline constexpr std::uint16_t recipient_display_name = 0x5FF6;
inline constexpr std::uint16_t recipient_flags = 0x5FFD;
inline constexpr std::uint16_t recipient_track_status = 0x5FFF;

// Attachments.
inline constexpr std::uint16_t attach_size = 0x0E20;
inline constexpr std::uint16_t attach_number = 0x0E21;
inline constexpr std::uint16_t attach_data_binary = 0x3701;
inline constexpr std::uint16_t attach_extension = 0x3703;
inline constexpr std::uint16_t attach_filename = 0x3704;
// attach_method takes attach_by_value (1) when attach_data_binary carries the bytes. It takes
// attach_embedded_message (5) when the attachment holds a whole message, as a series' exception
// does.
inline constexpr std::uint16_t attach_method = 0x3705;
inline constexpr std::uint16_t attach_long_filename = 0x3707;
inline constexpr std::uint16_t rendering_position = 0x370B;
inline constexpr std::uint16_t attach_mime_tag = 0x370E;
inline constexpr std::uint16_t exception_start_time = 0x7FFB;  // an exception's own start and end, in local time
inline constexpr std::uint16_t exception_end_time = 0x7FFC;
// attachment_flags takes attachment_flag_exception (0x02) on the hidden attachment that holds an
// exception's own message, alongside attachment_hidden.
inline constexpr std::uint16_t attachment_flags = 0x7FFD;
inline constexpr std::uint16_t attachment_hidden = 0x7FFE;

// Values.
inline constexpr std::int32_t recipient_to = 1;   // required attendees
inline constexpr std::int32_t recipient_cc = 2;   // optional attendees
inline constexpr std::int32_t recipient_bcc = 3;  // resources
inline constexpr std::int32_t object_mail_user = 6;
inline constexpr std::int32_t object_attachment = 7;
inline constexpr std::int32_t attach_by_value = 1;
inline constexpr std::int32_t attach_embedded_message = 5;
// Each flag value below is a single bit, so several combine with OR in one property.
inline constexpr std::int32_t attachment_flag_exception = 0x02;
inline constexpr std::int32_t message_flag_read = 0x01;
inline constexpr std::int32_t message_flag_has_attachment = 0x10;
inline constexpr std::int32_t store_unicode_ok = 0x00040000;
inline constexpr std::int32_t codepage_utf8 = 65001;
// appointment_state_flags holds these bits OR'd: a called-off meeting with attendees is 0x01 |
// 0x04 = 0x05.
inline constexpr std::int32_t state_meeting = 0x01;    // the appointment has attendees
inline constexpr std::int32_t state_cancelled = 0x04;  // the meeting was called off

// The class of the message an exception attachment holds.
inline constexpr const char* exception_message_class = "IPM.OLE.CLASS.{00061055-0000-0000-C000-000000000046}";

// The string-named property of the public-strings set that lists an item's categories.
inline constexpr const char* keywords_name = "Keywords";

}  // namespace calyvex::calendar_engine::writers::mapi::tags

namespace calyvex::calendar_engine::writers::mapi::lids {

// Appointment set.
inline constexpr std::uint32_t busy_status = 0x8205;
// LIDs are not file ids. id_for(named(psetid_appointment, lids::location)) maps each to 0x8000
// plus its first-use position in the file's registry, so one LID can get different ids in two
// files.
inline constexpr std::uint32_t location = 0x8208;
inline constexpr std::uint32_t appointment_start_whole = 0x820D;
inline constexpr std::uint32_t appointment_end_whole = 0x820E;
inline constexpr std::uint32_t appointment_duration = 0x8213;
inline constexpr std::uint32_t appointment_sub_type = 0x8215;  // all day
inline constexpr std::uint32_t appointment_recur = 0x8216;
inline constexpr std::uint32_t appointment_state_flags = 0x8217;
inline constexpr std::uint32_t recurring = 0x8223;
inline constexpr std::uint32_t exception_replace_time = 0x8228;  // the original start an exception replaces, UTC
inline constexpr std::uint32_t recurrence_type = 0x8231;
inline constexpr std::uint32_t recurrence_pattern = 0x8232;
inline constexpr std::uint32_t clip_start = 0x8235;
inline constexpr std::uint32_t clip_end = 0x8236;

// Common set.
inline constexpr std::uint32_t reminder_delta = 0x8501;
// These pair with psetid_common, not psetid_appointment, even on an appointment. The set is part
// of the registry's key, so the same LID under another set is a separate entry.
inline constexpr std::uint32_t reminder_time = 0x8502;
inline constexpr std::uint32_t reminder_set = 0x8503;
inline constexpr std::uint32_t common_start = 0x8516;
inline constexpr std::uint32_t common_end = 0x8517;
inline constexpr std::uint32_t reminder_signal_time = 0x8560;

// Task set.
inline constexpr std::uint32_t task_status = 0x8101;
// Task LIDs pair with psetid_task. They share the 0x81xx range with no other set here, but even a
// clash would not merge entries, since NamedProperty compares the set too.
inline constexpr std::uint32_t percent_complete = 0x8102;
inline constexpr std::uint32_t task_start_date = 0x8104;
inline constexpr std::uint32_t task_due_date = 0x8105;
inline constexpr std::uint32_t task_date_completed = 0x810F;
inline constexpr std::uint32_t task_recurrence = 0x8116;
inline constexpr std::uint32_t task_complete = 0x811C;
inline constexpr std::uint32_t task_f_recurring = 0x8126;

// Journal (log) set.
inline constexpr std::uint32_t log_type = 0x8700;
// Journal LIDs pair with psetid_log, the set built as ole_guid(0x0006200A).
inline constexpr std::uint32_t log_start = 0x8706;
inline constexpr std::uint32_t log_duration = 0x8707;
inline constexpr std::uint32_t log_end = 0x8708;

}  // namespace calyvex::calendar_engine::writers::mapi::lids
