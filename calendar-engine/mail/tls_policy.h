// The one TLS set-up of every libcurl handle of the engine.

#pragma once

#include <curl/curl.h>

namespace calyvex::calendar_engine::mail {

// The one TLS set-up of every libcurl handle the engine opens (IMAP and token requests alike): the certificate chain
// and the host name are always verified, against the system's trust store, or against the file SSL_CERT_FILE names
// when it is set, that file then being the whole store (no CA folder besides it).
void apply_tls_policy(CURL* handle);

}  // namespace calyvex::calendar_engine::mail
