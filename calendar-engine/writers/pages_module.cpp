// The PDF and PNG writers with cairo, pango and fontconfig, as a module of the engine.
#include "calendar-engine/writers/pdf_writer.h"
#include "calendar-engine/writers/png_writer.h"
#include "calendar-engine/writers/writer_module.h"

namespace {

using namespace calyvex::calendar_engine::writers;

std::unique_ptr<FormatWriter> make_page_writer(std::string_view format, bool per_folder) {
    if (format == "PDF") {
        return per_folder ? make_single_pdf_writer() : make_pdf_writer();
    }
    return format == "PNG" ? make_png_writer() : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* calyvex_module_table() {
    static constexpr WriterModule TABLE{make_page_writer};
    return &TABLE;
}
