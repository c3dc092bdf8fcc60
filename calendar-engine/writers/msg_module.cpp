// The MSG writer, as a module of the engine.
#include "calendar-engine/writers/msg_writer.h"
#include "calendar-engine/writers/writer_module.h"

using namespace calyvex::calendar_engine::writers;

extern "C" __attribute__((visibility("default"))) const void* calyvex_module_table() {
    static constexpr WriterModule TABLE{.msg = make_msg_writer};
    return &TABLE;
}
