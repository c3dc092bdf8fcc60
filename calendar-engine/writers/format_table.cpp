#include <algorithm>

#include "calendar-engine/engine_modules.h"
#include "calendar-engine/writers/csv_writer.h"
#include "calendar-engine/writers/eml_writer.h"
#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/html_writer.h"
#include "calendar-engine/writers/ics_writer.h"
#include "calendar-engine/writers/mbox_writer.h"
#include "calendar-engine/writers/txt_writer.h"
#include "calendar-engine/writers/writer_module.h"

namespace calyvex::calendar_engine::writers {
namespace {

// The writer of a format whose libraries only its runs load: from its module, loaded by the first run that needs it.
std::function<MadeWriter()> from_module(std::string_view module, std::string_view format, bool per_folder = false) {
    return [=]() -> MadeWriter {
        auto table = module_table<WriterModule>(module);
        if (!table) {
            return std::unexpected(table.error());
        }
        if (auto writer = (*table)->make(format, per_folder)) {
            return writer;
        }
        return std::unexpected(std::string(module) + " has no " + std::string(format) + " writer");
    };
}

}  // namespace

const std::vector<FormatEntry>& format_table() {
    static const std::vector<FormatEntry> table = {
        {.name = "PST", .sink = FormatSink::PstParts, .own_flags = {"--split-resultant-pst", "--max-pst-size"}},
        {.name = "EML", .make = make_eml_writer},
        {.name = "EMLX", .make = make_emlx_writer},
        {.name = "MBOX", .make = make_mbox_writer},
        {.name = "MSG", .make = from_module(MSG_MODULE, "MSG")},
        {.name = "PDF",
         .make = from_module(PAGES_MODULE, "PDF"),
         .make_per_folder = from_module(PAGES_MODULE, "PDF", true),
         .own_flags = {"--create-single-pdf-per-folder"}},
        {.name = "CSV", .make = make_csv_writer},
        {.name = "ICS", .make = make_ics_writer},
        {.name = "PNG", .make = from_module(PAGES_MODULE, "PNG")},
        {.name = "HTML", .make = make_html_writer},
        {.name = "TXT", .make = make_txt_writer},
    };
    return table;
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
    return std::ranges::find(EVERY_FORMAT, flag) != std::end(EVERY_FORMAT) ||
           std::ranges::find(entry.own_flags, flag) != entry.own_flags.end();
}

const FormatEntry* find_format(std::string_view upper_name) {
    const auto& table = format_table();
    auto found =
        std::find_if(table.begin(), table.end(), [&](const FormatEntry& entry) { return entry.name == upper_name; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace calyvex::calendar_engine::writers
