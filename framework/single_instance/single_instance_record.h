#pragma once

// The record a second start hands to the running instance, and its encoding.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace calyvex::framework {

// What a second start hands to the running instance: its arguments (its own absolute path first) and its working
// folder.
struct SecondStart {
    std::vector<std::string> args;
    std::string working_folder;

    bool operator==(const SecondStart&) const = default;
};

// The largest payload a record may carry; a longer announcement is refused unread.
inline constexpr std::size_t MAX_SECOND_START_PAYLOAD = 1 << 20;
// The byte the running instance answers once its handler has returned.
inline constexpr char SECOND_START_TAKEN = 'A';

// One record: a 4-byte big-endian payload length, then the working folder and each argument, each ended by a NUL
// byte (no argument of a command line can hold one).
std::string encode_second_start(const SecondStart& start);
// The payload length of a record's 4-byte header.
std::size_t second_start_payload_length(const unsigned char header[4]);
// Reads a payload; an error names what is malformed.
Result<SecondStart> decode_second_start_payload(std::string_view payload);

}  // namespace calyvex::framework
