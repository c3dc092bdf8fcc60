#include "mail/oauth_state.h"

namespace calyvex::mail {

framework::Result<> check_callback_state(const std::optional<std::string>&) {
    return {};
}

}  // namespace calyvex::mail
