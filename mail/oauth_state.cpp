/*
 * Keeps the OAuth states handed out in a process-wide pending store and redeems a deep link's
 * state against it, turning each outcome into its own error text.
 */
#include "mail/oauth_state.h"

#include "state/pending_oauth_states.h"

namespace calyvex::mail {

using state::OAuthStateCheck;

void remember_oauth_state(const std::string& state, std::chrono::steady_clock::time_point handed_out) {
    state::pending_oauth_states_ref().remember(state, handed_out);
}

framework::Result<> check_callback_state(const std::optional<std::string>& state) {
    if (!state)
        return framework::fail("No state parameter in deep link");
    // The state is redeemed against the current time. Pending means it was waiting and is now used
    // up, so a second check reports Used.
    switch (state::pending_oauth_states_ref().redeem(*state, std::chrono::steady_clock::now())) {
        case OAuthStateCheck::Pending:
            return {};
        case OAuthStateCheck::Used:
            return framework::fail("OAuth state has already been used");
        case OAuthStateCheck::Expired:
            return framework::fail("OAuth state has expired; start the sign-in again");
        case OAuthStateCheck::Unknown:
            // Unknown, and any value the switch does not list, falls through to the mismatch text
            // below.
            break;
    }
    return framework::fail("OAuth state does not match a sign-in in progress");
}

}  // namespace calyvex::mail
