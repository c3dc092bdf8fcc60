#include "calendar-engine/writers/pst/message_store.h"

#include <functional>

#include "calendar-engine/writers/pst/byte_order.h"
#include "calendar-engine/writers/pst/property_context.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

// The fixed folders below the root, and the calendar folder.
constexpr Nid ipm_subtree = make_nid(NidType::normal_folder, 0x401);
constexpr Nid search_root = make_nid(NidType::normal_folder, 0x402);
constexpr Nid calendar = make_nid(NidType::normal_folder, 0x405);
constexpr std::uint32_t first_message_index = 0x10000;

namespace tags {
constexpr std::uint32_t importance = 0x00170003;
constexpr std::uint32_t message_class = 0x001A001F;
constexpr std::uint32_t sensitivity = 0x00360003;
constexpr std::uint32_t subject = 0x0037001F;
constexpr std::uint32_t client_submit_time = 0x00390040;
constexpr std::uint32_t sent_representing_name = 0x0042001F;
constexpr std::uint32_t message_to_me = 0x0057000B;
constexpr std::uint32_t message_cc_me = 0x0058000B;
constexpr std::uint32_t conversation_topic = 0x0070001F;
constexpr std::uint32_t conversation_index = 0x00710102;
constexpr std::uint32_t recipient_type = 0x0C150003;
constexpr std::uint32_t display_cc = 0x0E03001F;
constexpr std::uint32_t display_to = 0x0E04001F;
constexpr std::uint32_t message_delivery_time = 0x0E060040;
constexpr std::uint32_t message_flags = 0x0E070003;
constexpr std::uint32_t message_size = 0x0E080003;
constexpr std::uint32_t responsibility = 0x0E0F000B;
constexpr std::uint32_t message_status = 0x0E170003;
constexpr std::uint32_t attach_size = 0x0E200003;
constexpr std::uint32_t repl_item_id = 0x0E300003;
constexpr std::uint32_t repl_change_number = 0x0E330014;
constexpr std::uint32_t repl_version_history = 0x0E340102;
constexpr std::uint32_t repl_flags = 0x0E380003;
constexpr std::uint32_t record_key = 0x0FF90102;
constexpr std::uint32_t object_type = 0x0FFE0003;
constexpr std::uint32_t entry_id = 0x0FFF0102;
constexpr std::uint32_t display_name = 0x3001001F;
constexpr std::uint32_t address_type = 0x3002001F;
constexpr std::uint32_t email_address = 0x3003001F;
constexpr std::uint32_t last_modification_time = 0x30080040;
constexpr std::uint32_t search_key = 0x300B0102;
constexpr std::uint32_t valid_folder_mask = 0x35DF0003;
constexpr std::uint32_t ipm_subtree_entry_id = 0x35E00102;
constexpr std::uint32_t finder_entry_id = 0x35E70102;
constexpr std::uint32_t content_count = 0x36020003;
constexpr std::uint32_t content_unread_count = 0x36030003;
constexpr std::uint32_t subfolders = 0x360A000B;
constexpr std::uint32_t container_class = 0x3613001F;
constexpr std::uint32_t attach_long_filename = 0x3707001F;
constexpr std::uint32_t attach_filename = 0x3704001F;
constexpr std::uint32_t attach_method = 0x37050003;
constexpr std::uint32_t rendering_position = 0x370B0003;
constexpr std::uint32_t display_type = 0x39000003;
constexpr std::uint32_t send_rich_info = 0x3A40000B;
constexpr std::uint32_t secure_submit_flags = 0x65C60003;
constexpr std::uint32_t pst_hidden_count = 0x66350003;
constexpr std::uint32_t pst_hidden_unread = 0x66360003;
constexpr std::uint32_t pst_password = 0x67FF0003;
constexpr std::uint32_t nameid_bucket_count = 0x00010003;
constexpr std::uint32_t nameid_stream_guid = 0x00020102;
constexpr std::uint32_t nameid_stream_entry = 0x00030102;
constexpr std::uint32_t nameid_stream_string = 0x00040102;
}  // namespace tags

constexpr std::uint32_t folder_ipm_subtree_valid = 0x01;
constexpr std::uint32_t folder_finder_valid = 0x80;
constexpr std::uint32_t name_id_bucket_count = 251;

std::string int32(std::uint32_t value) {
    std::string out;
    put_u32(out, value);
    return out;
}
std::string boolean(bool value) {
    return std::string(1, value ? '\1' : '\0');
}

const std::vector<std::uint32_t>& hierarchy_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::repl_item_id,    tags::repl_change_number, tags::repl_version_history, tags::repl_flags,
        tags::display_name,    tags::content_count,      tags::content_unread_count, tags::subfolders,
        tags::container_class, tags::pst_hidden_count,   tags::pst_hidden_unread,    tag_ltp_row_id,
        tag_ltp_row_version};
    return columns;
}

const std::vector<std::uint32_t>& associated_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::message_class,        tags::message_flags, tags::message_status,
        tags::display_name,         tags::repl_item_id,  tags::repl_change_number,
        tags::repl_version_history, tags::repl_flags,    tags::last_modification_time,
        tags::secure_submit_flags,  tag_ltp_row_id,      tag_ltp_row_version};
    return columns;
}

const std::vector<std::uint32_t>& recipient_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::recipient_type, tags::responsibility, tags::record_key,    tags::object_type, tags::entry_id,
        tags::display_name,   tags::address_type,   tags::email_address, tags::search_key,  tags::display_type,
        tags::send_rich_info, tag_ltp_row_id,       tag_ltp_row_version};
    return columns;
}

const std::vector<std::uint32_t>& attachment_columns() {
    static const std::vector<std::uint32_t> columns = {
        tags::attach_size,          tags::attach_filename, tags::attach_method,      tags::rendering_position,
        tags::attach_long_filename, tags::repl_item_id,    tags::repl_change_number, tags::repl_version_history,
        tags::repl_flags,           tag_ltp_row_id,        tag_ltp_row_version};
    return columns;
}

// splitmix64: a fixed, well-mixed sequence from the seed, for the ids the file derives.
std::uint64_t mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

MessageStore::MessageStore(PstSink& sink, StoreSettings settings)
    : settings_(std::move(settings)),
      ndb_(sink),
      next_message_index_(first_message_index),
      contents_(std::make_unique<TableBuilder>(contents_columns())) {
    std::uint64_t state = settings_.seed;
    for (const char c : settings_.folder_name) {
        state = (state ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    for (std::size_t i = 0; i < 16; i += 8) {
        const std::uint64_t value = mix(state);
        for (std::size_t j = 0; j < 8; ++j) {
            record_key_[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
        }
    }
}

const std::vector<std::uint32_t>& MessageStore::contents_columns() {
    static const std::vector<std::uint32_t> columns = {tags::importance,
                                                       tags::message_class,
                                                       tags::sensitivity,
                                                       tags::subject,
                                                       tags::client_submit_time,
                                                       tags::sent_representing_name,
                                                       tags::message_to_me,
                                                       tags::message_cc_me,
                                                       tags::conversation_topic,
                                                       tags::conversation_index,
                                                       tags::display_cc,
                                                       tags::display_to,
                                                       tags::message_delivery_time,
                                                       tags::message_flags,
                                                       tags::message_size,
                                                       tags::message_status,
                                                       tags::repl_item_id,
                                                       tags::repl_change_number,
                                                       tags::repl_version_history,
                                                       tags::repl_flags,
                                                       tags::last_modification_time,
                                                       tags::secure_submit_flags,
                                                       tag_ltp_row_id,
                                                       tag_ltp_row_version};
    return columns;
}

Nid MessageStore::calendar_folder() const {
    return calendar;
}

Nid MessageStore::next_message_nid() {
    return make_nid(NidType::normal_message, next_message_index_++);
}

std::string MessageStore::entry_id(Nid nid) const {
    std::string out(4, '\0');
    out.append(reinterpret_cast<const char*>(record_key_.data()), record_key_.size());
    put_u32(out, nid);
    return out;
}

std::uint64_t MessageStore::estimated_finish_bytes() const {
    // The fixed nodes take about 40 KiB; the contents table its rows, their index and its variable cells.
    const std::uint64_t rows = contents_->row_count();
    return 40 * 1024 + rows * (contents_->row_width() + 8 + 96) + ndb_.estimated_finish_bytes();
}

std::expected<void, std::string> MessageStore::write_folder(Nid nid, Nid parent, const std::string& name,
                                                            const std::string& container_class,
                                                            std::vector<Nid> children, const TableBuilder* contents) {
    struct Child {
        Nid nid;
        std::string name;
        std::string container_class;
        std::uint32_t count;
    };
    // The children's rows repeat what their own property contexts say.
    const auto describe = [&](Nid child) -> Child {
        if (child == ipm_subtree) {
            return {child, "Top of Personal Folders", "", 0};
        }
        if (child == search_root) {
            return {child, "Search Root", "", 0};
        }
        return {child, settings_.folder_name, "IPF.Appointment", static_cast<std::uint32_t>(contents_->row_count())};
    };
    TableBuilder hierarchy(hierarchy_columns());
    for (const Nid child : children) {
        const Child row = describe(child);
        std::vector<PstProperty> cells = {{tags::display_name, utf16le(row.name)},
                                          {tags::content_count, int32(row.count)},
                                          {tags::content_unread_count, int32(0)},
                                          {tags::subfolders, boolean(false)}};
        if (!row.container_class.empty()) {
            cells.push_back({tags::container_class, utf16le(row.container_class)});
        }
        if (auto added = hierarchy.add_row(child, cells); !added) {
            return added;
        }
    }
    const auto write_table = [&](Nid table_nid, const TableBuilder& table) -> std::expected<void, std::string> {
        const auto parts = table.write(ndb_);
        if (!parts) {
            return std::unexpected(parts.error());
        }
        return ndb_.add_node(table_nid, *parts, 0);
    };
    if (auto written = write_table(hierarchy_table_of(nid), hierarchy); !written) {
        return written;
    }
    const TableBuilder empty_contents(contents_columns());
    if (auto written = write_table(contents_table_of(nid), contents ? *contents : empty_contents); !written) {
        return written;
    }
    if (auto written = write_table(associated_contents_table_of(nid), TableBuilder(associated_columns())); !written) {
        return written;
    }
    std::vector<PstProperty> properties = {
        {tags::display_name, utf16le(name)},
        {tags::content_count, int32(contents ? static_cast<std::uint32_t>(contents->row_count()) : 0)},
        {tags::content_unread_count, int32(0)},
        {tags::subfolders, boolean(!children.empty())},
    };
    if (!container_class.empty()) {
        properties.push_back({tags::container_class, utf16le(container_class)});
    }
    const auto parts = write_property_context(ndb_, std::move(properties));
    if (!parts) {
        return std::unexpected(parts.error());
    }
    return ndb_.add_node(nid, *parts, parent);
}

std::expected<void, std::string> MessageStore::write_store() {
    std::vector<PstProperty> properties = {
        {tags::record_key, std::string(reinterpret_cast<const char*>(record_key_.data()), record_key_.size())},
        {tags::display_name, utf16le(settings_.store_name)},
        {tags::valid_folder_mask, int32(folder_ipm_subtree_valid | folder_finder_valid)},
        {tags::ipm_subtree_entry_id, entry_id(ipm_subtree)},
        {tags::finder_entry_id, entry_id(search_root)},
        {tags::pst_password, int32(0)},
    };
    const auto parts = write_property_context(ndb_, std::move(properties));
    if (!parts) {
        return std::unexpected(parts.error());
    }
    return ndb_.add_node(nids::message_store, *parts, 0);
}

std::expected<void, std::string> MessageStore::write_name_to_id_map(const NameToIdStreams& names) {
    std::vector<PstProperty> properties = {
        {tags::nameid_bucket_count,
         int32(names.buckets.empty() ? name_id_bucket_count : static_cast<std::uint32_t>(names.buckets.size()))},
        {tags::nameid_stream_guid, names.guids},
        {tags::nameid_stream_entry, names.entries},
        {tags::nameid_stream_string, names.strings},
    };
    // Buckets with no entry are left out, as a fresh file has them.
    for (std::size_t i = 0; i < names.buckets.size(); ++i) {
        if (!names.buckets[i].empty()) {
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
    const std::pair<Nid, const std::vector<std::uint32_t>*> tables[] = {
        {nids::hierarchy_table_template, &hierarchy_columns()},
        {nids::contents_table_template, &contents_columns()},
        {nids::associated_contents_table_template, &associated_columns()},
        {nids::search_contents_table_template, &contents_columns()},
        {nids::attachment_table, &attachment_columns()},
        {nids::recipient_table, &recipient_columns()},
    };
    for (const auto& [nid, columns] : tables) {
        const auto parts = TableBuilder(*columns).write(ndb_);
        if (!parts) {
            return std::unexpected(parts.error());
        }
        if (auto added = ndb_.add_node(nid, *parts, 0); !added) {
            return added;
        }
    }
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
            return write_folder(calendar, ipm_subtree, settings_.folder_name, "IPF.Appointment", {}, contents_.get());
        },
        [&] {
            return write_folder(ipm_subtree, nids::root_folder, "Top of Personal Folders", "", {calendar}, nullptr);
        },
        [&] { return write_folder(search_root, nids::root_folder, "Search Root", "", {}, nullptr); },
        [&] {
            return write_folder(nids::root_folder, nids::root_folder, "", "", {ipm_subtree, search_root}, nullptr);
        },
        [&] { return write_store(); },
        [&] { return write_name_to_id_map(names); },
        [&] { return write_templates(); },
        [&] { return write_search_nodes(); },
    };
    for (const auto& step : steps) {
        if (auto done = step(); !done) {
            return done;
        }
    }
    return ndb_.finish();
}

}  // namespace calyvex::calendar_engine::writers::pst
