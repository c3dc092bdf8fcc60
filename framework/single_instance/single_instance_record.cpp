/*
 * Encodes and decodes the record a later start sends: a 4-byte big-endian length, then NUL-ended
 * fields with the working folder first and the arguments after it. The decoder takes the payload
 * without its header; the caller reads the header and checks the size on its own.
 */
#include "framework/single_instance/single_instance_record.h"

namespace calyvex::framework {

std::string encode_second_start(const SecondStart& start) {
    std::string payload = start.working_folder + '\0';
    for (const std::string& arg : start.args)
        payload += arg + '\0';
    std::string record(4, '\0');
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<char>((payload.size() >> (8 * (3 - i))) & 0xff);
    return record + payload;
}

std::size_t second_start_payload_length(const unsigned char header[4]) {
    return (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) | (std::size_t{header[2]} << 8) |
           std::size_t{header[3]};
}

Result<SecondStart> decode_second_start_payload(std::string_view payload) {
    // Requiring a final NUL guarantees that every find below hits a NUL, so end is never npos.
    if (payload.empty() || payload.back() != '\0')
        return fail("the record does not end its last field");
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < payload.size()) {
        std::size_t end = payload.find('\0', start);
        fields.emplace_back(payload.substr(start, end - start));
        start = end + 1;
    }
    // At least the working folder and the program are needed. For example, the payload "/\0"
    // yields a single field and fails here.
    if (fields.size() < 2)
        return fail("the record names no program");
    SecondStart second{std::vector<std::string>(fields.begin() + 1, fields.end()), fields.front()};
    // Only the program path is checked for a leading slash; the working folder and the other
    // arguments are taken as they are.
    if (second.args.front().empty() || second.args.front().front() != '/')
        return fail("the record's program path is not absolute");
    return second;
}

}  // namespace calyvex::framework
