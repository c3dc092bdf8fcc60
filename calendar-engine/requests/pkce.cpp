/*
 * Makes the random PKCE values and the S256 challenge. Both are encoded by base64url, which is
 * standard base64 with the padding cut and '+' and '/' swapped for '-' and '_'.
 */
#include "calendar-engine/requests/pkce.h"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>

#include "calendar-engine/base64.h"

namespace calyvex::calendar_engine::requests {

std::string base64url(std::string_view bytes) {
    std::string text = encode_base64(bytes);
    while (text.ends_with('=')) {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

std::expected<std::string, std::string> random_token() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked, or be interrupted with EINTR. The loop retries
    // until all 32 bytes are set, and any other error fails the token.
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected("Cannot read the system's random source");
        }
        filled += static_cast<std::size_t>(got);
    }
    return base64url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string code_challenge(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace calyvex::calendar_engine::requests
