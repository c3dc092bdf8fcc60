/*
 * Rebuilds a writer-made file from its bytes so tests can inspect it. The constructor reads the
 * header and walks both B-trees at once, filling `blocks` and `nodes`. Later calls decode one node
 * on request, each layer resting on the one below: block checks a trailer, data_blocks and
 * subnodes flatten trees, heap_item slices a heap page, bth and collect walk a heap B-tree, and
 * properties and rows read the property and table contexts. Every layer appends to the shared
 * `faults` and returns empty or partial results instead of stopping.
 */
#pragma once

// A small reader of the files the writer makes, for the tests only: it walks the header, both B-trees, the blocks
// and the LTP structures, and records every CRC, signature, order or size fault it meets in `faults`, so that a
// test asserts there are none. It reads only what this writer writes (Unicode, no encoding).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calendar-engine/writers/pst/crc.h"
#include "calendar-engine/writers/pst/ndb_types.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst::test_reader {
using platform::get_le;

// One node B-tree leaf entry: its data block, its subnode tree block (0 for none) and its parent;
// subnodes() always leaves parent 0.
struct Node {
    Bid data = 0;
    Bid subnodes = 0;
    Nid parent = 0;
};

// A property's type code and bytes: the inline bytes for fixed types of at most 4 bytes, otherwise
// the bytes found through the HNID.
struct Value {
    std::uint16_t type = 0;
    std::string bytes;
};

class PstFile {
  public:
    // The header and both B-trees are read here, so `blocks`, `nodes`, the level counts and
    // `faults` are filled before any other call.
    explicit PstFile(std::string bytes) : bytes_(std::move(bytes)) { read_header(); }

    std::vector<std::string> faults;
    // Filled from the block B-tree leaves; the size counts the data only, not the padding or the
    // 16-byte trailer.
    std::map<Bid, std::pair<std::uint64_t, std::uint16_t>> blocks;  // bid -> (offset, size)
    std::map<Nid, Node> nodes;
    // Set from the root page's level plus one, so a tree whose root is a leaf counts 1; both stay
    // 0 when the header is refused.
    int nbt_levels = 0, bbt_levels = 0;
    std::uint64_t file_eof = 0;

    const std::string& bytes() const { return bytes_; }

    // A block's data, after checking its trailer.
    std::string block(Bid bid) {
        const auto it = blocks.find(bid);
        if (it == blocks.end()) {
            faults.push_back("no block " + std::to_string(bid));
            return {};
        }
        const auto [offset, size] = it->second;
        // The block is padded so data plus trailer fills a multiple of 64 bytes, with the trailer
        // last: a 100-byte block rounds 116 up to 128, putting the trailer at offset + 112.
        const std::uint64_t trailer = offset + ((size + 16 + 63) / 64 * 64) - 16;
        if (trailer + 16 > bytes_.size()) {
            faults.push_back("block past the end");
            return {};
        }
        const std::string data = bytes_.substr(offset, size);
        // The trailer holds the size at 0, the signature at 2, the CRC of the data at 4 and the
        // bid at 8; a mismatch is recorded but the data is still returned.
        if (get_le(bytes_, trailer, 2) != size || get_le(bytes_, trailer + 4, 4) != pst_crc(data) ||
            get_le(bytes_, trailer + 8, 8) != bid || get_le(bytes_, trailer + 2, 2) != signature(offset, bid)) {
            faults.push_back("bad trailer on block " + std::to_string(bid));
        }
        return data;
    }

    // The data of a node or subnode: one block, or the leaves of its XBLOCK / XXBLOCK in order.
    std::vector<std::string> data_blocks(Bid bid) {
        // Bit 1 of a bid marks a tree of bids rather than data, so a plain block is returned as
        // its only part.
        if ((bid & 2) == 0) {
            return {block(bid)};
        }
        const std::string tree = block(bid);
        std::vector<std::string> out;
        // The tree block has its type at byte 0, the entry count at 2, the total data size of all
        // leaves at 4, and 8-byte child bids from byte 8.
        const auto count = get_le(tree, 2, 2);
        const auto total = get_le(tree, 4, 4);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Children may themselves be trees, so the recursion flattens a two-level tree into
            // its leaf blocks in order.
            for (auto& leaf : data_blocks(get_le(tree, 8 + 8 * i, 8))) {
                sum += leaf.size();
                out.push_back(std::move(leaf));
            }
        }
        if (tree[0] != 1 || sum != total) {
            faults.push_back("bad data tree " + std::to_string(bid));
        }
        return out;
    }
    // Joins a node's parts into one string, for values whose page layout does not matter.
    std::string data(Bid bid) {
        std::string out;
        for (const auto& part : data_blocks(bid)) {
            out += part;
        }
        return out;
    }

    // A subnode tree's entries, in order.
    std::map<Nid, Node> subnodes(Bid bid) {
        std::map<Nid, Node> out;
        // A bid of 0 means the node has no subnodes.
        if (bid == 0) {
            return out;
        }
        const std::string tree = block(bid);
        const auto count = get_le(tree, 2, 2);
        Nid last = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Byte 1 is the tree level: leaf entries are 24 bytes (nid, data bid, subnode bid),
            // intermediate entries 16 bytes (nid, child tree bid).
            if (tree[1] == 0) {
                const Nid nid = static_cast<Nid>(get_le(tree, 8 + 24 * i, 8));
                out[nid] = {get_le(tree, 16 + 24 * i, 8), get_le(tree, 24 + 24 * i, 8), 0};
                check_order(i, last, nid);
            } else {
                const Nid nid = static_cast<Nid>(get_le(tree, 8 + 16 * i, 8));
                check_order(i, last, nid);
                // Order is checked only within one page, since `last` restarts in each call; the
                // child's entries are merged into this page's result.
                out.merge(subnodes(get_le(tree, 16 + 16 * i, 8)));
            }
        }
        return out;
    }

    // A heap item of a node's data (given as its blocks).
    std::string heap_item(const std::vector<std::string>& pages, std::uint32_t hid) {
        // A HID packs the page in bits 16 and up and a 1-based index in bits 5 to 15: 0x00010040
        // is page 1, item 2.
        const std::size_t page = hid >> 16, index = (hid >> 5) & 0x7FF;
        if (page >= pages.size() || index == 0) {
            faults.push_back("bad hid " + std::to_string(hid));
            return {};
        }
        const std::string& p = pages[page];
        const auto map = get_le(p, 0, 2);
        // The page map's offset is at page byte 0; the map holds the allocation count, a free
        // count, then count + 1 start offsets, so item i runs from start i-1 to start i.
        if (index > get_le(p, map, 2)) {
            faults.push_back("hid past the page map " + std::to_string(hid));
            return {};
        }
        // For item 2 the bounds are the map's third and fourth offsets, read at map + 6 and map +
        // 8.
        const auto start = get_le(p, map + 4 + 2 * (index - 1), 2);
        const auto end = get_le(p, map + 4 + 2 * index, 2);
        return p.substr(start, end - start);
    }

    // A BTH's records, in stored order, checking that keys ascend.
    std::vector<std::pair<std::string, std::string>> bth(const std::vector<std::string>& pages, std::uint32_t hid) {
        const std::string header = heap_item(pages, hid);
        std::vector<std::pair<std::string, std::string>> out;
        // A BTH header is 8 bytes: type 0xB5, key size, data size, index levels, and the root HID
        // at byte 4.
        if (header.size() != 8 || static_cast<unsigned char>(header[0]) != 0xB5) {
            faults.push_back("bad BTH header");
            return out;
        }
        const std::size_t key = static_cast<unsigned char>(header[1]);
        const std::size_t data = static_cast<unsigned char>(header[2]);
        // Byte 3 gives the levels above the leaves; collect gathers records depth-first so `out`
        // keeps stored order.
        collect(pages, static_cast<std::uint32_t>(get_le(header, 4, 4)), header[3], key, data, out);
        for (std::size_t i = 1; i < out.size(); ++i) {
            // Keys are compared as little-endian integers of the key's width, and each
            // out-of-order pair adds its own fault.
            if (get_le(out[i].first, 0, static_cast<int>(key)) <= get_le(out[i - 1].first, 0, static_cast<int>(key))) {
                faults.push_back("BTH keys out of order");
            }
        }
        return out;
    }

    // A value by its HNID: in the heap, or in a subnode.
    std::string hnid_value(const std::vector<std::string>& pages, const std::map<Nid, Node>& subs, std::uint32_t hnid) {
        // An HNID whose low 5 bits are zero is a HID into this node's heap; any other value names
        // a subnode.
        if ((hnid & 0x1F) == 0) {
            return heap_item(pages, hnid);
        }
        const auto it = subs.find(hnid);
        if (it == subs.end()) {
            faults.push_back("no subnode " + std::to_string(hnid));
            return {};
        }
        return data(it->second.data);
    }

    // A property context's values by id.
    std::map<std::uint16_t, Value> properties(const Node& node) {
        const auto pages = data_blocks(node.data);
        const auto subs = subnodes(node.subnodes);
        std::map<std::uint16_t, Value> out;
        // Byte 3 of the first heap page is the client signature, and bytes 4 to 7 hold the root
        // HID, here the BTH of properties.
        if (pages.empty() || static_cast<unsigned char>(pages[0][3]) != 0xBC) {
            faults.push_back("not a property context");
            return out;
        }
        for (const auto& [key, data] : bth(pages, static_cast<std::uint32_t>(get_le(pages[0], 4, 4)))) {
            const auto type = static_cast<std::uint16_t>(get_le(data, 0, 2));
            const auto value = static_cast<std::uint32_t>(get_le(data, 2, 4));
            // Fixed values of up to 4 bytes sit in the record after the 2-byte type; 8-byte and
            // variable values are reached through the HNID.
            const std::size_t size = fixed_size(type);
            out[static_cast<std::uint16_t>(get_le(key, 0, 2))] = {
                type, size != 0 && size <= 4 ? data.substr(2, size) : hnid_value(pages, subs, value)};
        }
        return out;
    }

    // A table context's rows, each as its cells by tag (only the cells its existence bitmap marks).
    std::vector<std::map<std::uint32_t, std::string>> rows(const Node& node) {
        const auto pages = data_blocks(node.data);
        const auto subs = subnodes(node.subnodes);
        std::vector<std::map<std::uint32_t, std::string>> out;
        if (pages.empty() || static_cast<unsigned char>(pages[0][3]) != 0x7C) {
            faults.push_back("not a table context");
            return out;
        }
        // The table header has the column count at 1, the 4-, 2- and 1-byte group ends at 2, 4 and
        // 6, the row width at 8, the row index HID at 10, the rows HNID at 14, and 8-byte column
        // descriptors from 22.
        const std::string info = heap_item(pages, static_cast<std::uint32_t>(get_le(pages[0], 4, 4)));
        const std::size_t columns = static_cast<unsigned char>(info[1]);
        const std::size_t end_1b = get_le(info, 6, 2), width = get_le(info, 8, 2);
        const auto index = bth(pages, static_cast<std::uint32_t>(get_le(info, 10, 4)));
        const auto rows_hnid = static_cast<std::uint32_t>(get_le(info, 14, 4));
        std::vector<std::string> matrix;
        // A HID means the whole row matrix is one heap item; any other nonzero value is a subnode
        // holding the matrix as blocks; 0 means no rows.
        if (rows_hnid != 0 && (rows_hnid & 0x1F) == 0) {
            matrix.push_back(heap_item(pages, rows_hnid));
        } else if (rows_hnid != 0) {
            matrix = data_blocks(subs.at(rows_hnid).data);
        }
        // Each matrix block holds only whole rows, so a row's position splits into a block number
        // and a place within that block.
        const std::size_t per_block = max_block_data / width;
        for (const auto& [key, data] : index) {
            const std::size_t at = get_le(data, 0, 4);
            // With a single part, whether heap item or one block, the position indexes it
            // directly.
            const std::size_t block = matrix.size() == 1 ? 0 : at / per_block;
            const std::size_t offset = (matrix.size() == 1 ? at : at % per_block) * width;
            if (block >= matrix.size() || offset + width > matrix[block].size()) {
                faults.push_back("row past the matrix");
                continue;
            }
            const std::string row = matrix[block].substr(offset, width);
            std::map<std::uint32_t, std::string> cells;
            for (std::size_t c = 0; c < columns; ++c) {
                const std::size_t at_desc = 22 + 8 * c;
                const auto tag = static_cast<std::uint32_t>(get_le(info, at_desc, 4));
                const std::size_t ib = get_le(info, at_desc + 4, 2);
                const std::size_t cb = static_cast<unsigned char>(info[at_desc + 6]);
                const std::size_t bit = static_cast<unsigned char>(info[at_desc + 7]);
                // The existence bitmap starts at the end of the 1-byte group and numbers bits from
                // the high end: bit 9 is mask 0x40 of the bitmap's second byte.
                if ((static_cast<unsigned char>(row[end_1b + bit / 8]) & (0x80 >> (bit % 8))) == 0) {
                    continue;
                }
                const std::string cell = row.substr(ib, cb);
                // In a table every fixed-size cell, 8-byte ones included, is stored inline; only
                // variable types hold an HNID.
                cells[tag] = fixed_size(static_cast<std::uint16_t>(tag & 0xFFFF)) != 0
                                 ? cell
                                 : hnid_value(pages, subs, static_cast<std::uint32_t>(get_le(cell, 0, 4)));
            }
            // Each row's first 4 bytes carry its row id, which must match the index key that led
            // to it.
            if (get_le(row, 0, 4) != get_le(key, 0, 4)) {
                faults.push_back("row id differs from its index key");
            }
            out.push_back(std::move(cells));
        }
        return out;
    }

  private:
    // XORs bits 16 to 31 of offset ^ bid into the low 16: offset 0x10000 with bid 4 mixes to
    // 0x10004 and gives 0x0005.
    static std::uint16_t signature(std::uint64_t offset, std::uint64_t bid) {
        const std::uint64_t mixed = offset ^ bid;
        return static_cast<std::uint16_t>((mixed >> 16) ^ mixed);
    }
    // Byte widths of the fixed property types; 0 marks a variable-size type.
    static std::size_t fixed_size(std::uint16_t type) {
        switch (type) {
            case 0x000B:
                return 1;
            case 0x0002:
                return 2;
            case 0x0003:
            case 0x0004:
            case 0x000A:
                return 4;
            case 0x0005:
            case 0x0006:
            case 0x0007:
            case 0x0014:
            case 0x0040:
                return 8;
            default:
                return 0;
        }
    }
    // The first entry of a page is never compared; `last` always moves on so each entry is checked
    // against its predecessor.
    void check_order(std::size_t i, Nid& last, Nid nid) {
        if (i > 0 && nid <= last) {
            faults.push_back("subnodes out of order");
        }
        last = nid;
    }

    // A hid of 0 stands for an empty BTH and adds nothing.
    void collect(const std::vector<std::string>& pages, std::uint32_t hid, int level, std::size_t key, std::size_t data,
                 std::vector<std::pair<std::string, std::string>>& out) {
        if (hid == 0) {
            return;
        }
        const std::string item = heap_item(pages, hid);
        // Leaf records are key plus data; index records are key plus a 4-byte child HID, walked
        // one level lower.
        const std::size_t record = level == 0 ? key + data : key + 4;
        for (std::size_t at = 0; at + record <= item.size(); at += record) {
            if (level == 0) {
                out.emplace_back(item.substr(at, key), item.substr(at + key, data));
            } else {
                collect(pages, static_cast<std::uint32_t>(get_le(item, at + key, 4)), level - 1, key, data, out);
            }
        }
    }

    void read_header() {
        // 564 bytes covers every header field read below; the file must open with the "!BDN"
        // magic.
        if (bytes_.size() < 564 || bytes_.compare(0, 4, "!BDN") != 0) {
            faults.push_back("no header");
            return;
        }
        // The header carries two CRCs: one over 471 bytes from byte 8, stored at 4, and one over
        // 516 bytes from byte 8, stored at 524.
        if (get_le(bytes_, 4, 4) != pst_crc(std::string_view(bytes_).substr(8, 471)) ||
            get_le(bytes_, 524, 4) != pst_crc(std::string_view(bytes_).substr(8, 516))) {
            faults.push_back("bad header CRC");
        }
        file_eof = get_le(bytes_, 184, 8);
        // The root references store a bid then an offset: the block tree's at 232 and 240, the
        // node tree's at 216 and 224; -1 is unused for roots.
        read_btree(get_le(bytes_, 240, 8), get_le(bytes_, 232, 8), 0x80, true, -1);
        read_btree(get_le(bytes_, 224, 8), get_le(bytes_, 216, 8), 0x81, true, -1);
    }

    // Walks a B-tree page: trailer, CRC, signature, entry layout, ascending keys within and across pages.
    void read_btree(std::uint64_t offset, std::uint64_t bid, std::uint8_t type, bool root, int expected_level) {
        // Pages must be 512-byte aligned and lie wholly inside the file; otherwise the subtree is
        // skipped.
        if (offset % 512 != 0 || offset + 512 > bytes_.size()) {
            faults.push_back("B-tree page misplaced");
            return;
        }
        const std::string page = bytes_.substr(offset, 512);
        // The page type appears twice at 496 and 497, then the signature at 498, the CRC of the
        // first 496 bytes at 500 and the bid at 504.
        if (static_cast<unsigned char>(page[496]) != type || static_cast<unsigned char>(page[497]) != type ||
            get_le(page, 500, 4) != pst_crc(std::string_view(page).substr(0, 496)) || get_le(page, 504, 8) != bid ||
            get_le(page, 498, 2) != signature(offset, bid)) {
            faults.push_back("bad B-tree page trailer");
        }
        // Bytes 488 to 491 hold the entry count, the maximum count, the entry size and the level.
        const std::size_t count = static_cast<unsigned char>(page[488]);
        const std::size_t entry = static_cast<unsigned char>(page[490]);
        const int level = static_cast<unsigned char>(page[491]);
        // A child page must sit exactly one level below its parent, so every leaf ends at the same
        // depth.
        if (root) {
            (type == 0x80 ? bbt_levels : nbt_levels) = level + 1;
        } else if (level != expected_level) {
            faults.push_back("B-tree levels uneven");
        }
        // Index entries are 24 bytes in both trees; leaves are 24 bytes for blocks and 32 for
        // nodes, so the maximum count must be 20 or 15.
        const std::size_t leaf_entry = type == 0x80 ? 24 : 32;
        if (entry != (level == 0 ? leaf_entry : 24) || static_cast<unsigned char>(page[489]) != 488 / entry ||
            count > 488 / entry) {
            faults.push_back("bad B-tree page layout");
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = i * entry;
            const std::uint64_t key = get_le(page, at, 8);
            // Only leaf keys are compared, against the last leaf key of the same tree type, which
            // carries order across pages in depth-first order.
            if (have_key_[type] && key <= last_key_[type] && level == 0) {
                faults.push_back("B-tree keys out of order");
            }
            if (level > 0) {
                read_btree(get_le(page, at + 16, 8), get_le(page, at + 8, 8), type, false, level - 1);
                continue;
            }
            have_key_[type] = true;
            last_key_[type] = key;
            if (type == 0x80) {
                // A block leaf holds the bid, the file offset at 8 and the data size at 16.
                blocks[key] = {get_le(page, at + 8, 8), static_cast<std::uint16_t>(get_le(page, at + 16, 2))};
            } else {
                // A node leaf holds the nid, the data bid at 8, the subnode bid at 16 and the
                // parent nid at 24.
                nodes[static_cast<Nid>(key)] = {get_le(page, at + 8, 8), get_le(page, at + 16, 8),
                                                static_cast<Nid>(get_le(page, at + 24, 4))};
            }
        }
    }

    std::string bytes_;
    // Keyed by page type, so the two trees keep separate key histories across read_btree calls.
    std::map<std::uint8_t, std::uint64_t> last_key_;
    std::map<std::uint8_t, bool> have_key_;
};

}  // namespace calyvex::calendar_engine::writers::pst::test_reader
