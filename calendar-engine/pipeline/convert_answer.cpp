#include "calendar-engine/pipeline/convert_answer.h"

#include "calendar-engine/output.h"
#include "calendar-engine/records.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

constexpr std::size_t ANSWER_BUFFER = 64 * 1024;
constexpr std::string_view FILES_KEY = "\"ConvertedFiles\":[";

}  // namespace

bool write_conversion_answer(const RunContext& context, const ConversionResult& result,
                             const std::function<void(const std::function<void(const std::string&)>&)>& files) {
    // The record with an empty list is the frame; the paths are written into it as they come. Only booleans come
    // before the list, so its key is found exactly once.
    ConversionResult frame_result = result;
    frame_result.converted_files.clear();
    const std::string frame = compact(conversion_record(frame_result));
    const std::size_t at = frame.find(FILES_KEY) + FILES_KEY.size();
    std::string buffer = frame.substr(0, at);
    bool ok = true;
    bool first = true;
    auto add = [&](const std::string& path) {
        if (!first) {
            buffer += ',';
        }
        first = false;
        buffer += compact(Record(path));
        if (buffer.size() >= ANSWER_BUFFER) {
            ok = ok && write_all(context.stdout_fd, buffer);
            buffer.clear();
        }
    };
    for (const auto& path : result.converted_files) {
        add(path);
    }
    files(add);
    buffer.append(frame, at, std::string::npos);
    buffer += '\n';
    return write_all(context.stdout_fd, buffer) && ok;
}

}  // namespace calyvex::calendar_engine::pipeline
