#include "calendar-engine/writers/mapi/compound_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "calendar-engine/writers/pst/pst_property.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

using platform::set_le;

constexpr std::size_t SECTOR_SIZE = 512;
constexpr std::size_t MINI_SECTOR_SIZE = 64;
constexpr std::size_t MINI_STREAM_CUTOFF = 4096;
constexpr std::size_t DIRECTORY_ENTRY_SIZE = 128;
constexpr std::size_t ENTRIES_PER_DIRECTORY_SECTOR = SECTOR_SIZE / DIRECTORY_ENTRY_SIZE;
// Sector numbers held by one FAT, mini FAT or DIFAT sector.
constexpr std::size_t NUMBERS_PER_SECTOR = SECTOR_SIZE / 4;
// The header lists the first FAT sectors itself; each DIFAT sector lists more and ends with the next one's number.
constexpr std::size_t HEADER_FAT_SECTORS = 109;
constexpr std::size_t FAT_SECTORS_PER_DIFAT_SECTOR = NUMBERS_PER_SECTOR - 1;

constexpr std::uint32_t DIFAT_SECTOR = 0xFFFFFFFC;
constexpr std::uint32_t FAT_SECTOR = 0xFFFFFFFD;
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t FREE_SECTOR = 0xFFFFFFFF;
constexpr std::uint32_t NO_ENTRY = 0xFFFFFFFF;

constexpr std::uint8_t STORAGE_OBJECT = 1;
constexpr std::uint8_t STREAM_OBJECT = 2;
constexpr std::uint8_t ROOT_OBJECT = 5;
constexpr std::uint8_t RED = 0;
constexpr std::uint8_t BLACK = 1;

constexpr const char* ROOT_NAME = "Root Entry";

std::size_t sectors_for(std::size_t bytes, std::size_t sector_size) {
    return (bytes + sector_size - 1) / sector_size;
}

struct DirectoryEntry {
    std::string name;  // UTF-16LE, without the terminator
    std::uint8_t type = STREAM_OBJECT;
    std::uint8_t colour = BLACK;
    std::uint32_t left = NO_ENTRY;
    std::uint32_t right = NO_ENTRY;
    std::uint32_t child = NO_ENTRY;
    std::string_view bytes;
    bool in_mini_stream = false;
    // The first (mini) sector of a stream, counted from the start of its region.
    std::size_t start = 0;
};

std::uint16_t code_unit(const std::string& utf16, std::size_t i) {
    return static_cast<std::uint16_t>(platform::get_le(utf16, 2 * i, 2));
}

std::uint16_t upper_case(std::uint16_t unit) {
    return unit >= 'a' && unit <= 'z' ? static_cast<std::uint16_t>(unit - 'a' + 'A') : unit;
}

// The order of a storage's children: the shorter name first, then code unit by code unit, upper-cased.
bool name_before(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    for (std::size_t i = 0; i < a.size() / 2; ++i) {
        const std::uint16_t x = upper_case(code_unit(a, i));
        const std::uint16_t y = upper_case(code_unit(b, i));
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

// The directory in the order its entries are numbered: the root first, then each storage's children together.
class Directory {
  public:
    std::vector<DirectoryEntry> entries;

    explicit Directory(const std::vector<Entry>& children) {
        DirectoryEntry root;
        root.name = pst::utf16le(ROOT_NAME);
        root.type = ROOT_OBJECT;
        entries.push_back(std::move(root));
        add_children(0, children);
    }

  private:
    void add_children(std::size_t parent, const std::vector<Entry>& children) {
        const std::size_t first = entries.size();
        std::vector<std::uint32_t> ordered;
        ordered.reserve(children.size());
        for (const Entry& child : children) {
            DirectoryEntry entry;
            entry.name = pst::utf16le(child.name);
            entry.type = child.storage ? STORAGE_OBJECT : STREAM_OBJECT;
            entry.bytes = child.bytes();
            ordered.push_back(static_cast<std::uint32_t>(entries.size()));
            entries.push_back(std::move(entry));
        }
        std::sort(ordered.begin(), ordered.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return name_before(entries[a].name, entries[b].name); });
        // Halving the sorted children gives a tree whose empty links all lie at depth `full` or one deeper, `full`
        // being the number of complete levels. Red on the nodes below those levels, and black elsewhere, keeps every
        // path's count of black nodes equal and no red node above another: a valid red-black tree.
        const auto full = static_cast<std::size_t>(std::bit_width(ordered.size() + 1) - 1);
        entries[parent].child = balanced_tree(ordered, 0, ordered.size(), 0, full);
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i].storage) {
                add_children(first + i, children[i].entries);
            }
        }
    }

    std::uint32_t balanced_tree(const std::vector<std::uint32_t>& ordered, std::size_t begin, std::size_t end,
                                std::size_t depth, std::size_t full) {
        if (begin >= end) {
            return NO_ENTRY;
        }
        const std::size_t middle = begin + (end - begin) / 2;
        const std::uint32_t node = ordered[middle];
        entries[node].left = balanced_tree(ordered, begin, middle, depth + 1, full);
        entries[node].right = balanced_tree(ordered, middle + 1, end, depth + 1, full);
        entries[node].colour = depth == full ? RED : BLACK;
        return node;
    }
};

// Where each region starts, in sectors after the header. The FAT comes first, so FAT entry n sits at byte 512 + 4n.
struct Layout {
    std::size_t fat_sectors = 0;
    std::size_t difat_sectors = 0;
    std::size_t directory_start = 0;
    std::size_t directory_sectors = 0;
    std::size_t mini_fat_start = 0;
    std::size_t mini_fat_sectors = 0;
    std::size_t mini_stream_start = 0;
    std::size_t mini_stream_sectors = 0;
    std::size_t mini_sectors = 0;
    std::size_t streams_start = 0;
    std::size_t total_sectors = 0;
};

// Places every stream, in one pass over the directory, and sizes the FAT to cover every sector including its own.
Layout lay_out(std::vector<DirectoryEntry>& directory) {
    Layout layout;
    std::size_t stream_sectors = 0;
    for (DirectoryEntry& entry : directory) {
        if (entry.type != STREAM_OBJECT || entry.bytes.empty()) {
            continue;
        }
        entry.in_mini_stream = entry.bytes.size() < MINI_STREAM_CUTOFF;
        if (entry.in_mini_stream) {
            entry.start = layout.mini_sectors;
            layout.mini_sectors += sectors_for(entry.bytes.size(), MINI_SECTOR_SIZE);
        } else {
            entry.start = stream_sectors;
            stream_sectors += sectors_for(entry.bytes.size(), SECTOR_SIZE);
        }
    }
    layout.directory_sectors = sectors_for(directory.size(), ENTRIES_PER_DIRECTORY_SECTOR);
    layout.mini_fat_sectors = sectors_for(layout.mini_sectors, NUMBERS_PER_SECTOR);
    layout.mini_stream_sectors = sectors_for(layout.mini_sectors * MINI_SECTOR_SIZE, SECTOR_SIZE);
    const std::size_t other_sectors =
        layout.directory_sectors + layout.mini_fat_sectors + layout.mini_stream_sectors + stream_sectors;
    // The FAT and the DIFAT are counted in the sectors they map, so grow them until they cover themselves.
    std::size_t fat = sectors_for(other_sectors, NUMBERS_PER_SECTOR);
    std::size_t difat = 0;
    for (;;) {
        difat = fat > HEADER_FAT_SECTORS ? sectors_for(fat - HEADER_FAT_SECTORS, FAT_SECTORS_PER_DIFAT_SECTOR) : 0;
        const std::size_t needed = sectors_for(other_sectors + fat + difat, NUMBERS_PER_SECTOR);
        if (needed <= fat) {
            break;
        }
        fat = needed;
    }
    layout.fat_sectors = fat;
    layout.difat_sectors = difat;
    layout.directory_start = fat + difat;
    layout.mini_fat_start = layout.directory_start + layout.directory_sectors;
    layout.mini_stream_start = layout.mini_fat_start + layout.mini_fat_sectors;
    layout.streams_start = layout.mini_stream_start + layout.mini_stream_sectors;
    layout.total_sectors = layout.streams_start + stream_sectors;
    return layout;
}

std::size_t sector_offset(std::size_t sector) {
    return SECTOR_SIZE * (sector + 1);
}

void put32(std::string& out, std::size_t at, std::uint64_t value) {
    set_le(out, at, value, 4);
}

// Links `count` consecutive (mini) sectors from `first` into one chain of the table that starts at byte `table`.
void chain(std::string& out, std::size_t table, std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        put32(out, table + 4 * (first + i), i + 1 < count ? first + i + 1 : END_OF_CHAIN);
    }
}

void fill_numbers(std::string& out, std::size_t from, std::size_t count, std::uint32_t value) {
    for (std::size_t i = 0; i < count; ++i) {
        put32(out, from + 4 * i, value);
    }
}

// The header's own class id stays zero; the root storage's entry carries the file's class.
void write_header(std::string& out, const Layout& layout) {
    static constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), SIGNATURE, sizeof SIGNATURE);
    set_le(out, 24, 0x003E, 2);  // minor version
    set_le(out, 26, 0x0003, 2);  // major version: 512-byte sectors
    set_le(out, 28, 0xFFFE, 2);  // byte order mark
    set_le(out, 30, 9, 2);       // sector size, as a power of two
    set_le(out, 32, 6, 2);       // mini sector size, as a power of two
    put32(out, 44, layout.fat_sectors);
    put32(out, 48, layout.directory_start);
    put32(out, 56, MINI_STREAM_CUTOFF);
    put32(out, 60, layout.mini_fat_sectors > 0 ? layout.mini_fat_start : END_OF_CHAIN);
    put32(out, 64, layout.mini_fat_sectors);
    put32(out, 68, layout.difat_sectors > 0 ? layout.fat_sectors : END_OF_CHAIN);
    put32(out, 72, layout.difat_sectors);
    for (std::size_t i = 0; i < HEADER_FAT_SECTORS; ++i) {
        put32(out, 76 + 4 * i, i < layout.fat_sectors ? i : FREE_SECTOR);
    }
}

// The FAT sectors past the header's list, 127 to a DIFAT sector, each DIFAT sector ending with the next one's number.
void write_difat(std::string& out, const Layout& layout) {
    for (std::size_t d = 0; d < layout.difat_sectors; ++d) {
        const std::size_t at = sector_offset(layout.fat_sectors + d);
        for (std::size_t i = 0; i < FAT_SECTORS_PER_DIFAT_SECTOR; ++i) {
            const std::size_t fat_sector = HEADER_FAT_SECTORS + d * FAT_SECTORS_PER_DIFAT_SECTOR + i;
            put32(out, at + 4 * i, fat_sector < layout.fat_sectors ? fat_sector : FREE_SECTOR);
        }
        const bool last = d + 1 == layout.difat_sectors;
        put32(out, at + 4 * FAT_SECTORS_PER_DIFAT_SECTOR, last ? END_OF_CHAIN : layout.fat_sectors + d + 1);
    }
}

void write_fat(std::string& out, const Layout& layout, const std::vector<DirectoryEntry>& directory) {
    const std::size_t fat = sector_offset(0);
    fill_numbers(out, fat, layout.fat_sectors * NUMBERS_PER_SECTOR, FREE_SECTOR);
    fill_numbers(out, fat, layout.fat_sectors, FAT_SECTOR);
    fill_numbers(out, fat + 4 * layout.fat_sectors, layout.difat_sectors, DIFAT_SECTOR);
    chain(out, fat, layout.directory_start, layout.directory_sectors);
    chain(out, fat, layout.mini_fat_start, layout.mini_fat_sectors);
    chain(out, fat, layout.mini_stream_start, layout.mini_stream_sectors);
    for (const DirectoryEntry& entry : directory) {
        if (!entry.bytes.empty() && !entry.in_mini_stream) {
            chain(out, fat, layout.streams_start + entry.start, sectors_for(entry.bytes.size(), SECTOR_SIZE));
        }
    }
}

// The mini FAT's chains and the streams' bytes, each in the mini stream or in sectors of its own.
void write_streams(std::string& out, const Layout& layout, const std::vector<DirectoryEntry>& directory) {
    const std::size_t mini_fat = sector_offset(layout.mini_fat_start);
    fill_numbers(out, mini_fat, layout.mini_fat_sectors * NUMBERS_PER_SECTOR, FREE_SECTOR);
    for (const DirectoryEntry& entry : directory) {
        if (entry.bytes.empty()) {
            continue;
        }
        std::size_t at = 0;
        if (entry.in_mini_stream) {
            chain(out, mini_fat, entry.start, sectors_for(entry.bytes.size(), MINI_SECTOR_SIZE));
            at = sector_offset(layout.mini_stream_start) + MINI_SECTOR_SIZE * entry.start;
        } else {
            at = sector_offset(layout.streams_start + entry.start);
        }
        std::memcpy(out.data() + at, entry.bytes.data(), entry.bytes.size());
    }
}

void write_directory(std::string& out, const Layout& layout, const std::vector<DirectoryEntry>& directory,
                     const ClassId& root_class_id) {
    const std::size_t base = sector_offset(layout.directory_start);
    const std::size_t slots = layout.directory_sectors * ENTRIES_PER_DIRECTORY_SECTOR;
    for (std::size_t i = 0; i < slots; ++i) {
        const std::size_t at = base + DIRECTORY_ENTRY_SIZE * i;
        if (i >= directory.size()) {
            // An unused slot is all zero but for its three links.
            put32(out, at + 68, NO_ENTRY);
            put32(out, at + 72, NO_ENTRY);
            put32(out, at + 76, NO_ENTRY);
            continue;
        }
        const DirectoryEntry& entry = directory[i];
        std::memcpy(out.data() + at, entry.name.data(), entry.name.size());
        set_le(out, at + 64, entry.name.size() + 2, 2);
        out[at + 66] = static_cast<char>(entry.type);
        out[at + 67] = static_cast<char>(entry.colour);
        put32(out, at + 68, entry.left);
        put32(out, at + 72, entry.right);
        put32(out, at + 76, entry.child);
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        if (entry.type == ROOT_OBJECT) {
            std::memcpy(out.data() + at + 80, root_class_id.data(), root_class_id.size());
            size = layout.mini_sectors * MINI_SECTOR_SIZE;
            start = size > 0 ? layout.mini_stream_start : END_OF_CHAIN;
        } else if (entry.type == STREAM_OBJECT) {
            size = entry.bytes.size();
            start = size == 0 ? END_OF_CHAIN : entry.in_mini_stream ? entry.start : layout.streams_start + entry.start;
        }
        put32(out, at + 116, start);
        set_le(out, at + 120, size, 8);
    }
}

}  // namespace

std::string compound_file(const std::vector<Entry>& entries, const ClassId& root_class_id) {
    Directory directory(entries);
    const Layout layout = lay_out(directory.entries);
    std::string out(sector_offset(layout.total_sectors), '\0');
    write_header(out, layout);
    write_difat(out, layout);
    write_fat(out, layout, directory.entries);
    write_directory(out, layout, directory.entries, root_class_id);
    write_streams(out, layout, directory.entries);
    return out;
}

}  // namespace calyvex::calendar_engine::writers::mapi
