// The names of per-item output files.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine::writers {

// The file stem of the item at 1-based position among the selected items: NNNN_<subject>_<YYYY-MM-DD>, the date and
// its '_' left out when the item has no date. `date` is the item's Date record text ("2024-05-02T..." or "").
std::string item_file_stem(std::size_t position, std::string_view subject, std::string_view date);

// "<stem> (n)<extension>" for the n-th attempt at a name (n >= 2); n == 1 gives the name itself. The extension is
// the text from the last dot of the name on, so "a.mbox" gives "a (2).mbox" and a folder name "a" gives "a (2)".
std::string numbered_name(std::string_view name, int attempt);

// The name an attachment is saved or sent under: its own safe name, else "attachment-<n>" for the n-th (1-based).
std::string attachment_file_name(const Attachment& attachment, std::size_t index);

}  // namespace calyvex::calendar_engine::writers
