#pragma once

// The local paths of a dropped text/uri-list.

#include <string>
#include <string_view>
#include <vector>

namespace calyvex::framework {

// The local paths that a text/uri-list names (RFC 2483: one URI a line, CR LF or LF, "#" lines are comments):
// each file: URI on this host (no host, or "localhost"), percent-decoded as text (bytes that are not UTF-8 become
// replacement characters, since the paths travel as JSON). Other URIs, and file URIs whose path would hold a NUL
// byte, are left out.
std::vector<std::string> local_paths_of_uri_list(std::string_view text);

}  // namespace calyvex::framework
