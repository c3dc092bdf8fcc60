// Turns one component that the splitter cut out into the item model, reading only what the pass
// needs.

#pragma once

#include <optional>
#include <string>

#include "calendar-engine/item_model.h"
#include "calendar-engine/reader/item_id.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/reader/time_zones.h"

namespace calyvex::calendar_engine {

// What a pass reads of each item; a pass that needs less skips the rest of the work.
struct ItemReadNeeds {
    bool fields = true;      // the texts, people and dates (the attachments are always read)
    bool preview = true;     // CalendarItem::preview
    bool component = false;  // keep the parsed component in CalendarItem::parsed
};

// Turns one item component cut out by the splitter into the item model. The id comes from the raw text, so it does
// not depend on what libical can read; the fields come from libical. A component that is too large, too deep or
// unreadable stays an item with empty fields.
CalendarItem read_item(const ComponentBlock& block, TimeZones& zones, ItemIdAssigner& ids,
                       const ItemReadNeeds& needs = {});

// An item's id as an earlier reading of its text gave it, with what that reading found there that reading the item
// needs too (its first RRULE, as written), or nothing when it was not looked for: the text is then read for it again.
struct ItemKey {
    std::string id;
    std::optional<std::string> rrule;
};

// read_item for an item whose id an earlier pass over the same file, or the pass that cut it out, has given.
CalendarItem read_item_with_id(const ComponentBlock& block, TimeZones& zones, const ItemKey& key,
                               const ItemReadNeeds& needs = {});

// The id read_item would give, without libical: a pass that needs no fields takes this in its place, in the same
// order, so the ids agree.
std::string read_item_id(const ComponentBlock& block, ItemIdAssigner& ids);

// read_item_id with what its reading found that read_item_with_id needs, so that a pass which gives ids as it cuts
// items out and has them read elsewhere reads each text once.
ItemKey read_item_key(const ComponentBlock& block, ItemIdAssigner& ids);

// read_item_id for a block that holds only its key lines (SplitterEvents::keep_key_lines), when they decide the id:
// an item with a UID, or one too large to keep. Otherwise nothing, and no id is used up: the id then needs the whole
// text (read_item_id).
std::optional<std::string> read_item_id_from_key_lines(const ComponentBlock& block, ItemIdAssigner& ids);

// Whether read_item would fill the item's fields. Costs one libical parse.
bool item_is_readable(const ComponentBlock& block);

}  // namespace calyvex::calendar_engine
