// The message store of a personal-folders file: the skeleton every file has, and its folders.

#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "calendar-engine/writers/pst/ndb_writer.h"
#include "calendar-engine/writers/pst/pst_property.h"
#include "calendar-engine/writers/pst/table_context.h"

namespace calyvex::calendar_engine::writers::pst {

// The name-to-id map in its stored stream form (the same streams a message file's name-id storage holds). The
// readers refuse a file whose map has no entry, so the message writer always names at least one property.
struct NameToIdStreams {
    std::string guids{};                 // 16 bytes per property set other than PS_MAPI and PS_PUBLIC_STRINGS
    std::string entries{};               // 8 bytes per named property, in id order
    std::string strings{};               // per name, a 4-byte length and UTF-16LE, padded to 4 bytes
    std::vector<std::string> buckets{};  // the hash buckets; empty for the 251 empty buckets of a fresh file
};

struct StoreSettings {
    std::string store_name = "Personal Folders";  // the store's display name
    std::string folder_name;                      // the calendar folder's, the source's DisplayName
    // Mixed into every id the file derives (the store's record key), so that equal inputs give equal files.
    std::uint64_t seed = 0;
};

// The skeleton every file holds: the message store, the name-to-id map, the root folder with the IPM subtree and the
// search root, one calendar folder (class IPF.Appointment) in the IPM subtree, the table templates and the search
// nodes. Messages go into the calendar folder as they come, and so do their rows in its contents table; finish()
// writes the folders (their counts known by then), the name-to-id map and the node database's B-trees, maps and
// header.
class MessageStore {
  public:
    MessageStore(PstSink& sink, StoreSettings settings);

    NdbWriter& ndb() { return ndb_; }
    Nid calendar_folder() const;
    // The next message's node id in the calendar folder, in a fixed sequence.
    Nid next_message_nid();
    // The store's record key, the provider id in every entry id.
    const std::array<std::uint8_t, 16>& record_key() const { return record_key_; }
    // The 24-byte entry id of a node of this store.
    std::string entry_id(Nid nid) const;

    // The calendar folder's contents table, to which the message writer adds one row per message (row id = the
    // message's node id) with the columns of contents_columns().
    TableBuilder& calendar_contents() { return *contents_; }
    static const std::vector<std::uint32_t>& contents_columns();

    // A close estimate of what finish() adds to the file now.
    std::uint64_t estimated_finish_bytes() const;
    // Writes everything that waits for the end, then the node database. Nothing may be added after.
    std::expected<void, std::string> finish(const NameToIdStreams& names);

  private:
    std::expected<void, std::string> write_folder(Nid nid, Nid parent, const std::string& name,
                                                  const std::string& container_class, std::vector<Nid> children,
                                                  TableBuilder* contents);
    std::expected<void, std::string> write_store();
    std::expected<void, std::string> write_name_to_id_map(const NameToIdStreams& names);
    std::expected<void, std::string> write_templates();
    std::expected<void, std::string> write_search_nodes();

    StoreSettings settings_;
    NdbWriter ndb_;
    std::array<std::uint8_t, 16> record_key_{};
    std::uint32_t next_message_index_;
    std::unique_ptr<TableBuilder> contents_;
};

}  // namespace calyvex::calendar_engine::writers::pst
