// The MSG writer, as a module of the engine.
#include "calendar-engine/writers/msg_writer.h"
#include "calendar-engine/writers/writer_module.h"

namespace {

using namespace calyvex::calendar_engine::writers;

std::unique_ptr<FormatWriter> make_message_writer(std::string_view format, bool /*per_folder*/) {
    return format == "MSG" ? make_msg_writer() : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* calyvex_module_table() {
    static constexpr WriterModule TABLE{make_message_writer};
    return &TABLE;
}
