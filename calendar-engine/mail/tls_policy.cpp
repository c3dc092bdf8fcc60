#include "calendar-engine/mail/tls_policy.h"

#include <cstdlib>

namespace calyvex::calendar_engine::mail {

void apply_tls_policy(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0') {
        // libcurl would otherwise also trust its built-in CA folder, so a test or a user naming one file would not
        // get that file alone.
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
}

}  // namespace calyvex::calendar_engine::mail
