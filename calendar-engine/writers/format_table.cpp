#include <algorithm>

#include "calendar-engine/engine_modules.h"
#include "calendar-engine/writers/csv_writer.h"
#include "calendar-engine/writers/eml_writer.h"
#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/html_writer.h"
#include "calendar-engine/writers/ics_writer.h"
#include "calendar-engine/writers/mbox_writer.h"
#include "calendar-engine/writers/pst_writer.h"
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
    // A format without a writer yet has an empty `make`: it is accepted and answers "not available yet".
    static const std::vector<FormatEntry> table = {
        {"PST", make_pst_writer},  // built by the convert run's own sink, whole or in parts
        {"EML", make_eml_writer},
        {"EMLX", make_emlx_writer},
        {"MBOX", make_mbox_writer},
        {"MSG", from_module(MSG_MODULE, "MSG")},
        {"PDF", from_module(PAGES_MODULE, "PDF"), from_module(PAGES_MODULE, "PDF", true)},
        {"CSV", make_csv_writer},
        {"ICS", make_ics_writer},
        {"PNG", from_module(PAGES_MODULE, "PNG")},
        {"HTML", make_html_writer},
        {"TXT", make_txt_writer},
    };
    return table;
}

const FormatEntry* find_format(std::string_view upper_name) {
    const auto& table = format_table();
    auto found =
        std::find_if(table.begin(), table.end(), [&](const FormatEntry& entry) { return entry.name == upper_name; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace calyvex::calendar_engine::writers
