#pragma once

// The opener scope: the addresses that the opener module may hand on.

#include <optional>
#include <string>

#include "config/access_table.h"
#include "framework/result.h"

namespace calyvex::framework {

// The opener module's URL scope: an address is opened only when it matches an allow entry ("*" any text,
// separators included, letter case counting), matches no deny entry, and the call names no program to open it
// with. Otherwise "Not allowed to open url {}{}": the address, then " with " and the program when one was named.
class OpenerScope {
  public:
    explicit OpenerScope(config::AccessScope scope);

    Result<> check_url(const std::string& url, const std::optional<std::string>& with) const;

  private:
    config::AccessScope scope_;
};

}  // namespace calyvex::framework
