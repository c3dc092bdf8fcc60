/*
 * Builds the fixed skeleton of a personal-folders store around one calendar folder, and writes it
 * at the end. The constructor derives a 16-byte record key from the seed and the folder name, and
 * every entry id carries that key. While messages are being written, they take node ids from a
 * counter starting at FIRST_MESSAGE_INDEX and add rows to the shared calendar contents table.
 * finish() writes the folders from the calendar folder up to the root, then the store, the
 * name-to-id map, the templates and the search nodes, and stops at the first error. It closes the
 * node database last. Each column list is built once as a function-local static and shared by the
 * template tables and the live tables.
 */
#include "calendar-engine/writers/pst/message_store.h"

#include <functional>

#include "calendar-engine/writers/pst/property_context.h"
#include "platform/byte_order.h"
#include "platform/fnv1a.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::put_u32;

// The fixed folders below the root, and the calendar folder.
constexpr Nid IPM_SUBTREE = make_nid(NidType::normal_folder, 0x401);
constexpr Nid SEARCH_ROOT = make_nid(NidType::normal_folder, 0x402);
constexpr Nid CALENDAR = make_nid(NidType::normal_folder, 0x405);
// next_message_nid counts up from this index, one per message.
constexpr std::uint32_t FIRST_MESSAGE_INDEX = 0x10000;

namespace tags {
// Each tag holds the property id in its high 16 bits and the property type in its low 16 bits, the
// same layout write_name_to_id_map builds for its bucket tags.
constexpr std::uint32_t IMPORTANCE = 0x00170003;
constexpr std::uint32_t MESSAGE_CLASS = 0x001A001F;
constexpr std::uint32_t SENSITIVITY = 0x00360003;
constexpr std::uint32_t SUBJECT = 0x0037001F;
constexpr std::uint32_t CLIENT_SUBMIT_TIME = 0x00390040;
constexpr std::uint32_t SENT_REPRESENTING_NAME = 0x0042001F;
constexpr std::uint32_t MESSAGE_TO_ME = 0x0057000B;
constexpr std::uint32_t MESSAGE_CC_ME = 0x0058000B;
constexpr std::uint32_t CONVERSATION_TOPIC = 0x0070001F;
constexpr std::uint32_t CONVERSATION_INDEX = 0x00710102;
constexpr std::uint32_t RECIPIENT_TYPE = 0x0C150003;
constexpr std::uint32_t DISPLAY_CC = 0x0E03001F;
constexpr std::uint32_t DISPLAY_TO = 0x0E04001F;
constexpr std::uint32_t MESSAGE_DELIVERY_TIME = 0x0E060040;
constexpr std::uint32_t MESSAGE_FLAGS = 0x0E070003;
constexpr std::uint32_t MESSAGE_SIZE = 0x0E080003;
constexpr std::uint32_t RESPONSIBILITY = 0x0E0F000B;
constexpr std::uint32_t MESSAGE_STATUS = 0x0E170003;
constexpr std::uint32_t ATTACH_SIZE = 0x0E200003;
constexpr std::uint32_t REPL_ITEM_ID = 0x0E300003;
constexpr std::uint32_t REPL_CHANGE_NUMBER = 0x0E330014;
constexpr std::uint32_t REPL_VERSION_HISTORY = 0x0E340102;
constexpr std::uint32_t REPL_FLAGS = 0x0E380003;
constexpr std::uint32_t RECORD_KEY = 0x0FF90102;
constexpr std::uint32_t OBJECT_TYPE = 0x0FFE0003;
constexpr std::uint32_t ENTRY_ID = 0x0FFF0102;
constexpr std::uint32_t DISPLAY_NAME = 0x3001001F;
constexpr std::uint32_t ADDRESS_TYPE = 0x3002001F;
constexpr std::uint32_t EMAIL_ADDRESS = 0x3003001F;
constexpr std::uint32_t LAST_MODIFICATION_TIME = 0x30080040;
constexpr std::uint32_t SEARCH_KEY = 0x300B0102;
constexpr std::uint32_t VALID_FOLDER_MASK = 0x35DF0003;
constexpr std::uint32_t IPM_SUBTREE_ENTRY_ID = 0x35E00102;
constexpr std::uint32_t FINDER_ENTRY_ID = 0x35E70102;
constexpr std::uint32_t CONTENT_COUNT = 0x36020003;
constexpr std::uint32_t CONTENT_UNREAD_COUNT = 0x36030003;
constexpr std::uint32_t SUBFOLDERS = 0x360A000B;
constexpr std::uint32_t CONTAINER_CLASS = 0x3613001F;
constexpr std::uint32_t ATTACH_LONG_FILENAME = 0x3707001F;
constexpr std::uint32_t ATTACH_FILENAME = 0x3704001F;
constexpr std::uint32_t ATTACH_METHOD = 0x37050003;
constexpr std::uint32_t RENDERING_POSITION = 0x370B0003;
constexpr std::uint32_t DISPLAY_TYPE = 0x39000003;
constexpr std::uint32_t SEND_RICH_INFO = 0x3A40000B;
constexpr std::uint32_t SECURE_SUBMIT_FLAGS = 0x65C60003;
constexpr std::uint32_t PST_HIDDEN_COUNT = 0x66350003;
constexpr std::uint32_t PST_HIDDEN_UNREAD = 0x66360003;
constexpr std::uint32_t PST_PASSWORD = 0x67FF0003;
constexpr std::uint32_t NAMEID_BUCKET_COUNT = 0x00010003;
constexpr std::uint32_t NAMEID_STREAM_GUID = 0x00020102;
constexpr std::uint32_t NAMEID_STREAM_ENTRY = 0x00030102;
constexpr std::uint32_t NAMEID_STREAM_STRING = 0x00040102;
}  // namespace tags

// The two bits of the store's valid-folder mask. write_store sets both.
constexpr std::uint32_t FOLDER_IPM_SUBTREE_VALID = 0x01;
constexpr std::uint32_t FOLDER_FINDER_VALID = 0x80;
// The bucket count written when the caller supplies no buckets at all.
constexpr std::uint32_t NAME_ID_BUCKET_COUNT = 251;

// Encodes a value the way put_u32 appends it to an empty string. Every 4-byte integer property
// here goes through this function.
std::string int32(std::uint32_t value) {
    std::string out;
    put_u32(out, value);
    return out;
}
// A boolean property is a single byte, 1 or 0.
std::string boolean(bool value) {
    return std::string(1, value ? '\1' : '\0');
}

// Every column list ends with the row-id and row-version columns. The vector is built on the first
// call and lives for the program, so write_templates can keep pointers to it.
const std::vector<std::uint32_t>& hierarchy_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::REPL_ITEM_ID,    tags::REPL_CHANGE_NUMBER, tags::REPL_VERSION_HISTORY, tags::REPL_FLAGS,
        tags::DISPLAY_NAME,    tags::CONTENT_COUNT,      tags::CONTENT_UNREAD_COUNT, tags::SUBFOLDERS,
        tags::CONTAINER_CLASS, tags::PST_HIDDEN_COUNT,   tags::PST_HIDDEN_UNREAD,    tag_ltp_row_id,
        tag_ltp_row_version};
    return columns;
}

// Each folder's associated-contents table and its template use these columns, and the table is
// always written empty.
const std::vector<std::uint32_t>& associated_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::MESSAGE_CLASS,        tags::MESSAGE_FLAGS, tags::MESSAGE_STATUS,
        tags::DISPLAY_NAME,         tags::REPL_ITEM_ID,  tags::REPL_CHANGE_NUMBER,
        tags::REPL_VERSION_HISTORY, tags::REPL_FLAGS,    tags::LAST_MODIFICATION_TIME,
        tags::SECURE_SUBMIT_FLAGS,  tag_ltp_row_id,      tag_ltp_row_version};
    return columns;
}

// These columns are used only for the recipient table template.
const std::vector<std::uint32_t>& recipient_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::RECIPIENT_TYPE, tags::RESPONSIBILITY, tags::RECORD_KEY,    tags::OBJECT_TYPE, tags::ENTRY_ID,
        tags::DISPLAY_NAME,   tags::ADDRESS_TYPE,   tags::EMAIL_ADDRESS, tags::SEARCH_KEY,  tags::DISPLAY_TYPE,
        tags::SEND_RICH_INFO, tag_ltp_row_id,       tag_ltp_row_version};
    return columns;
}

// These columns are used only for the attachment table template.
const std::vector<std::uint32_t>& attachment_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::ATTACH_SIZE,          tags::ATTACH_FILENAME, tags::ATTACH_METHOD,      tags::RENDERING_POSITION,
        tags::ATTACH_LONG_FILENAME, tags::REPL_ITEM_ID,    tags::REPL_CHANGE_NUMBER, tags::REPL_VERSION_HISTORY,
        tags::REPL_FLAGS,           tag_ltp_row_id,        tag_ltp_row_version};
    return columns;
}

// splitmix64: a fixed, well-mixed sequence from the seed, for the ids the file derives.
std::uint64_t mix(std::uint64_t& state) {
    // The caller's state advances by the constant through the reference before mixing. Successive
    // calls on one state therefore give successive values of the sequence.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

// Members are built in declaration order, so ndb_ exists before contents_ receives a reference to
// it.
MessageStore::MessageStore(PstSink& sink, StoreSettings settings)
    : settings_(std::move(settings)),
      ndb_(sink),
      next_message_index_(FIRST_MESSAGE_INDEX),
      contents_(std::make_unique<TableBuilder>(ndb_, contents_columns())) {
    // The seed and the folder name are hashed into the starting state, so the same pair always
    // gives the same record key.
    std::uint64_t state = platform::Fnv1a64(settings_.seed).add(settings_.folder_name).value();
    // Two 8-byte draws fill the 16 bytes, lowest byte first. With i=0, bytes 0..7 come from the
    // first draw; with i=8, bytes 8..15 come from the second.
    for (std::size_t i = 0; i < 16; i += 8) {
        const std::uint64_t value = mix(state);
        for (std::size_t j = 0; j < 8; ++j) {
            record_key_[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
        }
    }
}

// These columns are shared by the live calendar table, the empty contents table of every other
// folder, and both the contents and search-contents templates.
const std::vector<std::uint32_t>& MessageStore::contents_columns() {
    static const std::vector<std::uint32_t> columns = {tags::IMPORTANCE,
                                                       tags::MESSAGE_CLASS,
                                                       tags::SENSITIVITY,
                                                       tags::SUBJECT,
                                                       tags::CLIENT_SUBMIT_TIME,
                                                       tags::SENT_REPRESENTING_NAME,
                                                       tags::MESSAGE_TO_ME,
                                                       tags::MESSAGE_CC_ME,
                                                       tags::CONVERSATION_TOPIC,
                                                       tags::CONVERSATION_INDEX,
                                                       tags::DISPLAY_CC,
                                                       tags::DISPLAY_TO,
                                                       tags::MESSAGE_DELIVERY_TIME,
                                                       tags::MESSAGE_FLAGS,
                                                       tags::MESSAGE_SIZE,
                                                       tags::MESSAGE_STATUS,
                                                       tags::REPL_ITEM_ID,
                                                       tags::REPL_CHANGE_NUMBER,
                                                       tags::REPL_VERSION_HISTORY,
                                                       tags::REPL_FLAGS,
                                                       tags::LAST_MODIFICATION_TIME,
                                                       tags::SECURE_SUBMIT_FLAGS,
                                                       tag_ltp_row_id,
                                                       tag_ltp_row_version};
    return columns;
}

Nid MessageStore::calendar_folder() const {
    return CALENDAR;
}

// Post-increment: the first message gets index 0x10000, the next 0x10001, and so on.
Nid MessageStore::next_message_nid() {
    return make_nid(NidType::normal_message, next_message_index_++);
}

// The id is four zero bytes, then the 16-byte record key, then the node id as put_u32 writes it:
// 24 bytes in all.
std::string MessageStore::entry_id(Nid nid) const {
    std::string out(4, '\0');
    out.append(reinterpret_cast<const char*>(record_key_.data()), record_key_.size());
    put_u32(out, nid);
    return out;
}

// Adds the fixed allowance to the estimates of the pending contents table and of the node
// database.
std::uint64_t MessageStore::estimated_finish_bytes() const {
    // The fixed nodes take under 40 KiB, with their entries in the B-trees.
    return 40 * 1024 + contents_->estimated_finish_bytes() + ndb_.estimated_finish_bytes();
}

// Writes the folder's hierarchy, contents and associated-contents tables, each as its own node,
// and then its property context under parent. If any step fails, the error is returned at once,
// and nodes already added stay added.
std::expected<void, std::string> MessageStore::write_folder(Nid nid, Nid parent, const std::string& name,
                                                            const std::string& container_class,
                                                            std::vector<Nid> children, TableBuilder* contents) {
    struct Child {
        Nid nid;
        std::string name;
        std::string container_class;
        std::uint32_t count;
        bool has_subfolders;
    };
    // The children's rows repeat what their own property contexts say.
    const auto describe = [&](Nid child) -> Child {
        // Only the IPM subtree and the search root are recognised by id. Any other child is
        // described as the calendar folder, with the current row count of the shared contents
        // table.
        if (child == IPM_SUBTREE) {
            return {child, "Top of Personal Folders", "", 0, true};
        }
        if (child == SEARCH_ROOT) {
            return {child, "Search Root", "", 0, false};
        }
        return {child, settings_.folder_name, "IPF.Appointment", static_cast<std::uint32_t>(contents_->row_count()),
                false};
    };
    TableBuilder hierarchy(ndb_, hierarchy_columns());
    for (const Nid child : children) {
        const Child row = describe(child);
        std::vector<PstProperty> cells = {{tags::DISPLAY_NAME, utf16le(row.name)},
                                          {tags::CONTENT_COUNT, int32(row.count)},
                                          {tags::CONTENT_UNREAD_COUNT, int32(0)},
                                          {tags::SUBFOLDERS, boolean(row.has_subfolders)}};
        // The rows for the IPM subtree and the search root have no container class, so that cell
        // is left out instead of being stored empty.
        if (!row.container_class.empty()) {
            cells.push_back({tags::CONTAINER_CLASS, utf16le(row.container_class)});
        }
        // Each child's row is keyed by the child's own node id.
        if (auto added = hierarchy.add_row(child, cells); !added) {
            return added;
        }
    }
    // Finishes a table and adds it as a node with parent 0. Only the property context below is
    // placed under the real parent.
    const auto write_table = [&](Nid table_nid, TableBuilder& table) -> std::expected<void, std::string> {
        const auto parts = table.finish();
        if (!parts) {
            return std::unexpected(parts.error());
        }
        return ndb_.add_node(table_nid, *parts, 0);
    };
    if (auto written = write_table(hierarchy_table_of(nid), hierarchy); !written) {
        return written;
    }
    // A folder without a live contents table still gets an empty one with the full contents
    // columns.
    TableBuilder empty_contents(ndb_, contents_columns());
    // For the calendar folder, this finishes the shared contents table, so every message row must
    // be added before finish() is called.
    if (auto written = write_table(contents_table_of(nid), contents ? *contents : empty_contents); !written) {
        return written;
    }
    // No rows are ever added to the associated-contents table, so it is always written empty.
    TableBuilder associated(ndb_, associated_columns());
    if (auto written = write_table(associated_contents_table_of(nid), associated); !written) {
        return written;
    }
    // The content count comes from the table passed in, and is zero without one. SUBFOLDERS is
    // true only when children were given.
    std::vector<PstProperty> properties = {
        {tags::DISPLAY_NAME, utf16le(name)},
        {tags::CONTENT_COUNT, int32(contents ? static_cast<std::uint32_t>(contents->row_count()) : 0)},
        {tags::CONTENT_UNREAD_COUNT, int32(0)},
        {tags::SUBFOLDERS, boolean(!children.empty())},
    };
    if (!container_class.empty()) {
        properties.push_back({tags::CONTAINER_CLASS, utf16le(container_class)});
    }
    const auto parts = write_property_context(ndb_, std::move(properties));
    if (!parts) {
        return std::unexpected(parts.error());
    }
    // The root folder passes itself as parent.
    return ndb_.add_node(nid, *parts, parent);
}

// The store points at the IPM subtree and the search root through entry ids built with its own
// record key, and both valid-folder bits are set.
std::expected<void, std::string> MessageStore::write_store() {
    std::vector<PstProperty> properties = {
        {tags::RECORD_KEY, std::string(reinterpret_cast<const char*>(record_key_.data()), record_key_.size())},
        {tags::DISPLAY_NAME, utf16le(settings_.store_name)},
        {tags::VALID_FOLDER_MASK, int32(FOLDER_IPM_SUBTREE_VALID | FOLDER_FINDER_VALID)},
        {tags::IPM_SUBTREE_ENTRY_ID, entry_id(IPM_SUBTREE)},
        {tags::FINDER_ENTRY_ID, entry_id(SEARCH_ROOT)},
        {tags::PST_PASSWORD, int32(0)},
    };
    const auto parts = write_property_context(ndb_, std::move(properties));
    if (!parts) {
        return std::unexpected(parts.error());
    }
    return ndb_.add_node(nids::message_store, *parts, 0);
}

std::expected<void, std::string> MessageStore::write_name_to_id_map(const NameToIdStreams& names) {
    std::vector<PstProperty> properties = {
        {tags::NAMEID_BUCKET_COUNT,
         int32(names.buckets.empty() ? NAME_ID_BUCKET_COUNT : static_cast<std::uint32_t>(names.buckets.size()))},
        {tags::NAMEID_STREAM_GUID, names.guids},
        {tags::NAMEID_STREAM_ENTRY, names.entries},
        {tags::NAMEID_STREAM_STRING, names.strings},
    };
    // Buckets with no entry are left out, as a fresh file has them.
    for (std::size_t i = 0; i < names.buckets.size(); ++i) {
        if (!names.buckets[i].empty()) {
            // Bucket i becomes property id 0x1000 + i with the binary type: bucket 0 is 0x1000 and
            // bucket 2 is 0x1002. Empty buckets are skipped but still counted.
            properties.push_back({(static_cast<std::uint32_t>(0x1000 + i) << 16) | types::binary, names.buckets[i]});
        }
    }
    const auto parts = write_property_context(ndb_, std::move(properties));
    if (!parts) {
        return std::unexpected(parts.error());
    }
    return ndb_.add_node(nids::name_to_id_map, *parts, 0);
}

std::expected<void, std::string> MessageStore::write_templates() {
    // Each template is an empty table with its columns. The search-contents template reuses the
    // contents columns.
    const std::pair<Nid, const std::vector<std::uint32_t>*> tables[] = {
        {nids::hierarchy_table_template, &hierarchy_columns()},
        {nids::contents_table_template, &contents_columns()},
        {nids::associated_contents_table_template, &associated_columns()},
        {nids::search_contents_table_template, &contents_columns()},
        {nids::attachment_table, &attachment_columns()},
        {nids::recipient_table, &recipient_columns()},
    };
    for (const auto& [nid, columns] : tables) {
        const auto parts = TableBuilder(ndb_, *columns).finish();
        if (!parts) {
            return std::unexpected(parts.error());
        }
        if (auto added = ndb_.add_node(nid, *parts, 0); !added) {
            return added;
        }
    }
    // Both folder templates are property contexts with no properties.
    for (const Nid nid : {nids::normal_folder_template, nids::search_folder_template}) {
        const auto parts = write_property_context(ndb_, {});
        if (!parts) {
            return std::unexpected(parts.error());
        }
        if (auto added = ndb_.add_node(nid, *parts, 0); !added) {
            return added;
        }
    }
    return {};
}

std::expected<void, std::string> MessageStore::write_search_nodes() {
    // The search queues and lists start empty: a node whose data is an empty block.
    for (const Nid nid :
         {nids::search_management_queue, nids::search_activity_list, nids::search_domain_object,
          nids::search_gatherer_queue, nids::search_gatherer_descriptor, nids::search_gatherer_folder_queue}) {
        const auto data = ndb_.write_block({});
        if (!data) {
            return std::unexpected(data.error());
        }
        if (auto added = ndb_.add_node(nid, {*data, 0}, 0); !added) {
            return added;
        }
    }
    return {};
}

std::expected<void, std::string> MessageStore::finish(const NameToIdStreams& names) {
    // The folders go first: the calendar folder's count is known now, and each parent lists its children's.
    const std::function<std::expected<void, std::string>()> steps[] = {
        [&] {
            // The calendar goes first, then its parent, the IPM subtree, whose row for the
            // calendar reads the contents row count. The root goes after both of its children.
            return write_folder(CALENDAR, IPM_SUBTREE, settings_.folder_name, "IPF.Appointment", {}, contents_.get());
        },
        [&] {
            return write_folder(IPM_SUBTREE, nids::root_folder, "Top of Personal Folders", "", {CALENDAR}, nullptr);
        },
        [&] { return write_folder(SEARCH_ROOT, nids::root_folder, "Search Root", "", {}, nullptr); },
        [&] {
            // The root folder names itself as its parent.
            return write_folder(nids::root_folder, nids::root_folder, "", "", {IPM_SUBTREE, SEARCH_ROOT}, nullptr);
        },
        [&] { return write_store(); },
        [&] { return write_name_to_id_map(names); },
        [&] { return write_templates(); },
        [&] { return write_search_nodes(); },
    };
    // The steps run in order and stop at the first failure, so ndb_.finish() runs only if every
    // step succeeded.
    for (const auto& step : steps) {
        if (auto done = step(); !done) {
            return done;
        }
    }
    return ndb_.finish();
}

}  // namespace calyvex::calendar_engine::writers::pst
