#include "state/pending_oauth_states.h"

namespace calyvex::state {

// An expired or used entry is kept a while longer than its lifetime, so that a late answer is told "expired" or
// "used" rather than "unknown"; after that it is forgotten.
constexpr auto FORGET_AFTER = 2 * OAUTH_STATE_LIFETIME;

void PendingOAuthStates::remember(const std::string& state, Clock::time_point handed_out) {
    std::lock_guard lock(mutex_);
    forget_old(handed_out);
    entries_[state] = Entry{handed_out, false};
}

OAuthStateCheck PendingOAuthStates::redeem(const std::string& state, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forget_old(now);
    auto found = entries_.find(state);
    if (found == entries_.end())
        return OAuthStateCheck::Unknown;
    Entry& entry = found->second;
    if (entry.used)
        return OAuthStateCheck::Used;
    if (now - entry.handed_out >= OAUTH_STATE_LIFETIME)
        return OAuthStateCheck::Expired;
    entry.used = true;
    return OAuthStateCheck::Pending;
}

void PendingOAuthStates::forget_old(Clock::time_point now) {
    std::erase_if(entries_, [&](const auto& item) { return now - item.second.handed_out >= FORGET_AFTER; });
}

PendingOAuthStates* init_pending_oauth_states() {
    return new PendingOAuthStates();
}

PendingOAuthStates& pending_oauth_states_ref() {
    static PendingOAuthStates* const PENDING_OAUTH_STATES = init_pending_oauth_states();
    return *PENDING_OAUTH_STATES;
}

}  // namespace calyvex::state
