/*
 * Delivers a calendar file's items to a mail account. run_send checks the account and the path,
 * scans and selects the file's items, clamps the resume offset, writes PROGRESS lines on stderr,
 * and waits while paused. It then opens an IMAP or local-folder delivery and hands each item from
 * the offset onward to it. SendCounts is shared by the per-item callback and the final answer, and
 * every exit path builds its SendResult record from those counts.
 */
#include "calendar-engine/requests/send.h"

#include <algorithm>
#include <chrono>

#include "calendar-engine/mail/mail_profile.h"
#include "calendar-engine/output.h"
#include "calendar-engine/pipeline/checkpoint.h"
#include "calendar-engine/pipeline/item_problem.h"
#include "calendar-engine/pipeline/item_selection.h"
#include "calendar-engine/pipeline/run_progress.h"
#include "calendar-engine/pipeline/writing_pass.h"
#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/requests/mail_account.h"
#include "calendar-engine/requests/send_delivery.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/item_message.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::requests {
namespace {

// total is the number of selected items, skipped the clamped resume offset, and sent the
// deliveries made in this run; errors gathers item problems and delivery notes.
struct SendCounts {
    int total = 0;
    int sent = 0;
    int skipped = 0;
    std::vector<std::string> errors;
};

// Success is true only when error is empty; the error text goes under both "Error" and "error".
Record send_record(const SendCounts& counts, const std::string& error) {
    Record record;
    record["Success"] = error.empty();
    record["TotalMessages"] = counts.total;
    record["Sent"] = counts.sent;
    record["Skipped"] = counts.skipped;
    record["Errors"] = counts.errors;
    record["Message"] = "Sent " + std::to_string(counts.sent) + " of " + std::to_string(counts.total) + " items";
    if (!error.empty()) {
        record["Error"] = error;
        record["error"] = error;
    }
    return record;
}

// A send streams PROGRESS lines, so its failure is in the answer and the log, never a stderr line of its own.
Reply send_failed(const pipeline::RunContext& context, const SendCounts& counts, const std::string& error) {
    context.log.error(error);
    return {send_record(counts, error), 1, ""};
}

std::expected<std::unique_ptr<Delivery>, std::string> open_delivery(const Request& request, const MailTarget& target,
                                                                    const std::string& display_name,
                                                                    std::vector<std::string>& notes) {
    // When preserve_structure is true, the calendar's display name names a subfolder; "" delivers
    // straight into the destination folder.
    const bool preserve = request.at("preserve_structure").get<bool>();
    if (!target.local_profile) {
        return imap_delivery(target.account, destination_folder(request), preserve ? display_name : "", notes);
    }
    const auto profile = mail::find_mail_profile(platform::home_folder());
    if (!profile) {
        return std::unexpected("No Thunderbird profile found");
    }
    mail::LocalFolderMailbox mailbox(*profile, text_of(request, "destination_folder"), preserve ? display_name : "");
    if (mailbox.profile_locked()) {
        return std::unexpected("Thunderbird is running; close it before sending");
    }
    return local_delivery(mailbox);
}

}  // namespace

Reply run_send(const Request& request, const pipeline::RunContext& context) {
    auto target = mail_target(request);
    if (!target) {
        // A bad account keeps the exit code its own check chose.
        return {send_record({}, target.error().record["Error"]), target.error().exit_code, ""};
    }
    // An empty calendar path is a usage error, exit 2.
    if (auto empty = empty_key(request, {"pst_file_path"})) {
        return {send_record({}, empty->record["Error"]), 2, ""};
    }
    const std::string& path = text_of(request, "pst_file_path");
    SendCounts counts;
    auto summary = scan_calendar(path, true, context.log);
    // identity is computed only after a successful scan; otherwise it carries the scan's error, so
    // one check covers both.
    auto identity = summary ? pipeline::input_identity(path) : std::unexpected(summary.error());
    if (!summary || !identity) {
        return send_failed(context, counts, !summary ? summary.error() : identity.error());
    }
    pipeline::ConvertOptions options;
    options.remove_duplicates = request.at("remove_duplicates").get<bool>();
    pipeline::ItemSelector selector(options, "all", context.log);
    if (auto added = selector.add_file(path, *summary); !added) {
        return send_failed(context, counts, added.error());
    }
    // Only one file was added, so finish() gives its one selection first.
    const pipeline::FileSelection selection = std::move(selector.finish().front());
    counts.errors = selection.errors;
    counts.total = static_cast<int>(selection.items.size());
    const auto offset = request.at("resume_offset").get<std::int64_t>();
    // For example, with 10 items an offset of -5 becomes 0, 50 becomes 10 and 4 stays 4.
    counts.skipped = static_cast<int>(std::clamp<std::int64_t>(offset, 0, counts.total));

    // Every line goes out, none throttled, since the shell rewrites its send log on each.
    pipeline::RunProgress progress(context.stderr_fd, counts.total, text_of(request, "pause_file"));
    if (!progress.line(counts.skipped, "Starting")) {
        return {send_record(counts, "Standard error closed"), 1, ""};
    }
    // All items were confirmed in an earlier run, so the send succeeds without connecting.
    if (counts.skipped == counts.total) {
        context.log.info("Nothing left to send");
        return {send_record(counts, ""), 0, ""};
    }
    // The pause is honoured before the delivery opens, so a held send has not connected or signed
    // in yet.
    if (!progress.hold_while_paused(counts.skipped)) {
        return {send_record(counts, "Standard error closed"), 1, ""};
    }
    // counts.errors receives delivery notes, such as a folder that could not be created, so they
    // appear under "Errors".
    auto delivery = open_delivery(request, *target, summary->display_name, counts.errors);
    if (!delivery) {
        return send_failed(context, counts, delivery.error());
    }

    pipeline::ZoneTexts zones(*summary, context.log);
    writers::WriteSettings settings;
    settings.calendar_name = selection.calendar_name;
    settings.display_name = summary->display_name;
    settings.carry_attachments = !request.at("send_without_attachments").get<bool>();
    // The file's modification time in whole seconds, for example 1700000000123456789 ns becomes
    // 1700000000.
    settings.fallback_unix_seconds = identity->mtime_ns / 1000000000LL;
    // Both callbacks hold zones by reference; zones lives to the end of run_send, past the read
    // that calls them.
    settings.zone_text = [&zones](const std::string& tzid, int calendar_index) {
        return zones.text(tzid, calendar_index);
    };
    settings.zone_name = [&zones](const std::string& tzid, int calendar_index) {
        return zones.name(tzid, calendar_index);
    };
    std::string stop;
    bool stderr_gone = false;
    int unreadable = 0;
    auto read = pipeline::read_selected_items(
        path, *summary, selection, static_cast<std::size_t>(counts.skipped), writers::ItemNeeds{}, context.log,
        [&](CalendarItem&& item, const ComponentBlock& block, std::size_t place) {
            // Unreadable items count as done, so the position given to the pause check matches
            // what a resume would skip.
            const int confirmed = counts.skipped + counts.sent + unreadable;
            if (!progress.hold_while_paused(confirmed)) {
                stderr_gone = true;
                return false;
            }
            // An item the reader could not read cannot travel; it keeps its place so that a resume still lines up.
            if (!item.read_error.empty()) {
                counts.errors.push_back(pipeline::item_problem(item, item.read_error));
                ++unreadable;
                return true;
            }
            // place is counted from zero, so the item number in a problem starts at 1.
            writers::ItemToWrite prepared = pipeline::prepare_item(item, block.raw, place + 1, counts.errors);
            if (!settings.carry_attachments) {
                prepared.carried.clear();
                prepared.carried_bytes.clear();
            }
            OutgoingMessage message{writers::item_message(prepared, settings), writers::organizer_address(item),
                                    writers::message_unix_time(item, settings.fallback_unix_seconds)};
            // An item with no organizer still needs a sender for the local mailbox entry.
            if (message.sender.empty()) {
                message.sender = "MAILER-DAEMON";
            }
            // The first item of a resumed send is the one whose confirmation the earlier run may have lost: the
            // server may hold it already.
            const bool maybe_delivered = counts.skipped > 0 && place == static_cast<std::size_t>(counts.skipped);
            if (auto delivered = (*delivery)->deliver(message, maybe_delivered); !delivered) {
                const DeliveryFailure& failure = delivered.error();
                // A refused item names the item in the message; other failures keep their own
                // text.
                stop = failure.refused ? "The server refused item " + pipeline::item_problem(item, failure.text)
                                       : failure.text;
                return false;
            }
            ++counts.sent;
            if (!progress.line(counts.skipped + counts.sent + unreadable, "Sending")) {
                stderr_gone = true;
                return false;
            }
            return true;
        });
    // A closed stderr wins over a delivery stop, which wins over a read error.
    if (stderr_gone) {
        return {send_record(counts, "Standard error closed"), 1, ""};
    }
    if (!stop.empty()) {
        return send_failed(context, counts, stop);
    }
    if (!read) {
        return send_failed(context, counts, read.error());
    }
    // The reader ended early without an error: with total 10, skipped 2, sent 5 and 1 unreadable,
    // the answer says "Only 8 of 10 items could be read".
    if (counts.skipped + counts.sent + unreadable < counts.total) {
        return send_failed(context, counts,
                           "Only " + std::to_string(counts.skipped + counts.sent + unreadable) + " of " +
                               std::to_string(counts.total) + " items could be read");
    }
    context.log.info("Sent " + std::to_string(counts.sent) + " of " + std::to_string(counts.total) + " items");
    return {send_record(counts, ""), 0, ""};
}

}  // namespace calyvex::calendar_engine::requests
