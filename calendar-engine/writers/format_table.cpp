#include <algorithm>

#include "calendar-engine/writers/csv_writer.h"
#include "calendar-engine/writers/eml_writer.h"
#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/html_writer.h"
#include "calendar-engine/writers/ics_writer.h"
#include "calendar-engine/writers/mbox_writer.h"
#include "calendar-engine/writers/msg_writer.h"
#include "calendar-engine/writers/pdf_writer.h"
#include "calendar-engine/writers/png_writer.h"
#include "calendar-engine/writers/pst_writer.h"
#include "calendar-engine/writers/txt_writer.h"

namespace calyvex::calendar_engine::writers {

const std::vector<FormatEntry>& format_table() {
    // A format without a writer yet has an empty `make`: it is accepted and answers "not available yet".
    static const std::vector<FormatEntry> table = {
        {"PST", make_pst_writer},  // built by the convert run's own sink, whole or in parts
        {"EML", make_eml_writer},
        {"EMLX", make_emlx_writer},
        {"MBOX", make_mbox_writer},
        {"MSG", make_msg_writer},
        {"PDF", make_pdf_writer, make_single_pdf_writer},
        {"CSV", make_csv_writer},
        {"ICS", make_ics_writer},
        {"PNG", make_png_writer},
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
