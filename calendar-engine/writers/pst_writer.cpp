#include "calendar-engine/writers/pst_writer.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "calendar-engine/writers/pst_message.h"

namespace calyvex::calendar_engine::writers {
namespace {

// The name-to-id map of a personal-folders file hashes its names into this many buckets.
constexpr std::uint32_t name_to_id_buckets = 251;

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xCBF29CE484222325ULL) {
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 0x100000001B3ULL;
    }
    return hash;
}

pst::StoreSettings store_settings(const WriteSettings& settings, int part) {
    pst::StoreSettings store;
    store.folder_name = settings.display_name;
    // The store's ids come from what the file holds, never from a clock or chance: a rerun writes the same bytes.
    store.seed = fnv1a(std::to_string(part), fnv1a(settings.display_name));
    return store;
}

pst::NameToIdStreams name_to_id_streams(const mapi::NamedPropertyRegistry& registry) {
    mapi::NameIdStreams streams = mapi::name_id_streams(registry, name_to_id_buckets);
    return {std::move(streams.guids), std::move(streams.entries), std::move(streams.strings),
            std::move(streams.buckets)};
}

// The day after a DATE start in record form ("YYYY-MM-DDT00:00:00"), or nothing for any other text.
std::optional<std::string> next_day(const std::string& start) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    char rest[16] = {};
    if (start.size() != 19 || std::sscanf(start.c_str(), "%4d-%2u-%2uT%15s", &year, &month, &day, rest) != 4 ||
        std::string(rest) != "00:00:00") {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    if (!date.ok()) {
        return std::nullopt;
    }
    const std::chrono::year_month_day next{std::chrono::sys_days{date} + std::chrono::days{1}};
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT00:00:00", static_cast<int>(next.year()),
                  static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
    return text;
}

// The format's entry in the table. Its items go through PstFile in the convert run's own sink, never through item().
class PstWriter : public FormatWriter {
  public:
    bool single_file() const override { return true; }
    ItemNeeds needs() const override { return {.component = false}; }
    bool resumable_by_appending() const override { return false; }
    std::string extension() const override { return "pst"; }
    std::string item(const ItemToWrite& /*item*/, const WriteSettings& /*settings*/) override { return {}; }
};

}  // namespace

std::unique_ptr<FormatWriter> make_pst_writer() {
    return std::make_unique<PstWriter>();
}

mapi::MessageProperties pst_message_of(const ItemToWrite& item, const WriteSettings& settings,
                                       mapi::NamedPropertyRegistry& registry) {
    // An all-day event that gives neither an end nor a duration lasts its one day; as the item model records only
    // what the file says, its appointment would otherwise end the moment it starts.
    const CalendarItem& source = item.item;
    if (source.component_type == "VEVENT" && source.all_day && source.end.empty()) {
        if (auto end = next_day(source.start)) {
            CalendarItem lasting = source;
            lasting.end = *end;
            ItemToWrite whole_day{lasting,      item.raw,   item.position, item.file_stem, item.carried_bytes,
                                  item.carried, item.parsed};
            return mapi::item_properties(whole_day, settings, registry);
        }
    }
    return mapi::item_properties(item, settings, registry);
}

PstFile::PstFile(pst::PstSink& sink, const WriteSettings& settings, int part)
    : store_(std::make_unique<pst::MessageStore>(sink, store_settings(settings, part))) {}

PstFile::Message PstFile::message_of(const ItemToWrite& item, const WriteSettings& settings) const {
    Message message{{}, registry_};
    message.properties = pst_message_of(item, settings, message.registry);
    return message;
}

std::uint64_t PstFile::projected_size_with(const Message& message) const {
    // The name-to-id map: an entry, a bucket entry and a name per named property, at most.
    const std::uint64_t names = 96 * message.registry.entries().size();
    return store_->ndb().bytes_written() + store_->estimated_finish_bytes() + names +
           estimated_pst_message_bytes(message.properties);
}

std::expected<void, std::string> PstFile::add(Message message) {
    if (auto written = write_pst_message(*store_, message.properties); !written) {
        return written;
    }
    registry_ = std::move(message.registry);
    ++messages_;
    return {};
}

std::expected<void, std::string> PstFile::finish() {
    return store_->finish(name_to_id_streams(registry_));
}

}  // namespace calyvex::calendar_engine::writers
