#include "calendar-engine/writers/pst_writer.h"

#include "calendar-engine/writers/pst_message.h"
#include "platform/fnv1a.h"

namespace calyvex::calendar_engine::writers {
namespace {

// The name-to-id map of a personal-folders file hashes its names into this many buckets.
constexpr std::uint32_t name_to_id_buckets = 251;

pst::StoreSettings store_settings(const WriteSettings& settings, int part) {
    pst::StoreSettings store;
    store.folder_name = settings.display_name;
    // The store's ids come from what the file holds, never from a clock or chance: a rerun writes the same bytes.
    store.seed = platform::Fnv1a64().add(settings.display_name).add(std::to_string(part)).value();
    return store;
}

pst::NameToIdStreams name_to_id_streams(const mapi::NamedPropertyRegistry& registry) {
    mapi::NameIdStreams streams = mapi::name_id_streams(registry, name_to_id_buckets);
    return {std::move(streams.guids), std::move(streams.entries), std::move(streams.strings),
            std::move(streams.buckets)};
}

}  // namespace

PstFile::PstFile(pst::PstSink& sink, const WriteSettings& settings, int part)
    : store_(std::make_unique<pst::MessageStore>(sink, store_settings(settings, part))) {}

PstFile::Message PstFile::message_of(const ItemToWrite& item, const WriteSettings& settings) const {
    Message message{{}, registry_};
    message.properties = mapi::item_properties(item, settings, message.registry);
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
