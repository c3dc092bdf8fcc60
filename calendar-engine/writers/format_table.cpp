/*
 * Holds the fixed table of output formats and answers questions about it. Each row either builds a
 * writer from the run's decoded format flags or, for PST, plans how the output is split into
 * parts. The writer of a format that lives in a module is made only when its row's make is called,
 * and the module's table is fetched then. changes_bytes and find_format read the same table, so a
 * row added here is at once accepted, checked against checkpoints and makeable.
 */
#include <algorithm>

#include "calendar-engine/engine_modules.h"
#include "calendar-engine/writers/csv_writer.h"
#include "calendar-engine/writers/eml_writer.h"
#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/html_writer.h"
#include "calendar-engine/writers/ics_writer.h"
#include "calendar-engine/writers/mbox_writer.h"
#include "calendar-engine/writers/pst_parts.h"
#include "calendar-engine/writers/txt_writer.h"
#include "calendar-engine/writers/writer_module.h"

namespace calyvex::calendar_engine::writers {
namespace {

using Maker = std::function<MadeWriter(const FormatFlagValues&)>;

// A writer that no flag changes.
Maker built_in(std::unique_ptr<FormatWriter> (*make)()) {
    // The flags are ignored; each call makes a fresh writer from the plain factory.
    return [make](const FormatFlagValues&) -> MadeWriter { return make(); };
}

// The writer of a format whose libraries only its runs load: from its module, loaded by the first run that needs it.
MadeWriter from_module(std::string_view module, std::string_view format, WriterModule::Make WriterModule::*writer) {
    // The module's table is fetched on each call, and loaded by the first run that needs it; a
    // failure to load is handed back unchanged as the writer's error text.
    auto table = module_table<WriterModule>(module);
    if (!table) {
        return std::unexpected(table.error());
    }
    // `writer` picks one factory member of the table; a module whose member is null answers, for
    // example, "<module> has no PNG writer" instead of a writer.
    if (const WriterModule::Make make = (*table)->*writer) {
        return make();
    }
    return std::unexpected(std::string(module) + " has no " + std::string(format) + " writer");
}

Maker in_module(std::string_view module, std::string_view format, WriterModule::Make WriterModule::*writer) {
    // Captures the two views and the member pointer by value, so the text the views refer to must
    // stay valid as long as the table that holds this lambda.
    return [=](const FormatFlagValues&) { return from_module(module, format, writer); };
}

constexpr std::string_view PDF_PER_FOLDER = "--create-single-pdf-per-folder";
constexpr std::string_view SPLIT_PST = "--split-resultant-pst";
constexpr std::string_view MAX_PST_SIZE = "--max-pst-size";

// The size limit comes from pst_part_limit, given whether splitting is asked for and the
// --max-pst-size value, which is passed as nullopt when the flag has no value.
PartPlan pst_parts(const FormatFlagValues& flags) {
    const bool split = flag_is_set(flags, SPLIT_PST);
    const auto size = flags.find(MAX_PST_SIZE);
    PartPlan plan;
    plan.limit = pst_part_limit(split, size == flags.end() ? std::nullopt : std::optional(size->second));
    // Only a split that was asked for and got no limit produces the warning and the note; with
    // splitting off, both texts stay empty.
    if (split && !plan.limit) {
        plan.warning = "Split of the PST output turned off: no maximum size above 0 MB";
        plan.note = "not split: no maximum size above 0 MB";
    }
    return plan;
}

}  // namespace

// Built once, on the first call, as a function-local static; later calls return the same vector.
// The PST row has an empty make, so callers must check sink first: calling that make would throw
// std::bad_function_call.
const std::vector<FormatEntry>& format_table() {
    using enum FormatFlag::Kind;
    static const std::vector<FormatEntry> table = {
        {.name = "PST",
         .sink = FormatSink::PstParts,
         .parts = pst_parts,
         .own_flags = {{SPLIT_PST, Boolean}, {MAX_PST_SIZE, Integer}}},
        {.name = "EML", .make = built_in(make_eml_writer)},
        {.name = "EMLX", .make = built_in(make_emlx_writer)},
        {.name = "MBOX", .make = built_in(make_mbox_writer)},
        {.name = "MSG", .make = in_module(MSG_MODULE, "MSG", &WriterModule::msg)},
        {.name = "PDF",
         .make =
             [](const FormatFlagValues& flags) {
                 // The one PDF flag chooses between two factories of the same pages module: one
                 // PDF per folder when set, else the plain PDF writer.
                 return from_module(
                     PAGES_MODULE, "PDF",
                     flag_is_set(flags, PDF_PER_FOLDER) ? &WriterModule::pdf_per_folder : &WriterModule::pdf);
             },
         .own_flags = {{PDF_PER_FOLDER, Boolean}}},
        {.name = "CSV", .make = built_in(make_csv_writer)},
        {.name = "ICS", .make = built_in(make_ics_writer)},
        {.name = "PNG", .make = in_module(PAGES_MODULE, "PNG", &WriterModule::png)},
        {.name = "HTML", .make = built_in(make_html_writer)},
        {.name = "TXT", .make = built_in(make_txt_writer)},
    };
    return table;
}

bool flag_is_set(const FormatFlagValues& values, std::string_view flag) {
    const auto found = values.find(flag);
    // An absent flag and a stored 0 both count as unset; any other value, not only 1, counts as
    // set.
    return found != values.end() && found->second != 0;
}

bool changes_bytes(const FormatEntry& entry, std::string_view flag) {
    // What every format writes depends on which items are chosen, how their attachments travel and how the output
    // is split by folder.
    static constexpr std::string_view EVERY_FORMAT[] = {
        "--date-filter-enabled",       "--end-date",
        "--folder-filter-enabled",     "--folder-name",
        "--include-attachments",       "--migrate-without-attachments",
        "--remove-duplicate-messages", "--save-attachments-separately",
        "--split-by-folder",           "--start-date",
    };
    // A flag counts if it is in the shared list or among the row's own flags. For example,
    // --max-pst-size changes the PST row's bytes but not the EML row's, so a change to it does not
    // stop an EML checkpoint.
    return std::ranges::find(EVERY_FORMAT, flag) != std::end(EVERY_FORMAT) ||
           std::ranges::any_of(entry.own_flags, [&](const FormatFlag& own) { return own.name == flag; });
}

const FormatEntry* find_format(std::string_view upper_name) {
    const auto& table = format_table();
    // Names must match exactly, so "pst" finds nothing; callers must upper-case the name first.
    auto found =
        std::find_if(table.begin(), table.end(), [&](const FormatEntry& entry) { return entry.name == upper_name; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace calyvex::calendar_engine::writers
