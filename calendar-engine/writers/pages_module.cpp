// The PDF and PNG writers with cairo, pango and fontconfig, as a module of the engine.
#include "calendar-engine/writers/pdf_writer.h"
#include "calendar-engine/writers/png_writer.h"
#include "calendar-engine/writers/writer_module.h"

using namespace calyvex::calendar_engine::writers;

extern "C" __attribute__((visibility("default"))) const void* calyvex_module_table() {
    static constexpr WriterModule TABLE{
        .pdf = make_pdf_writer, .pdf_per_folder = make_single_pdf_writer, .png = make_png_writer};
    return &TABLE;
}
