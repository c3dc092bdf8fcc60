#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace calyvex::state {

// What became of a `state` value that a sign-in answer brought back.
enum class OAuthStateCheck {
    Pending,  // handed out less than the lifetime ago and not used before: the answer belongs to us
    Used,     // handed out, but an earlier answer has already used it
    Expired,  // handed out longer than the lifetime ago
    Unknown,  // never handed out (or so long ago that it is forgotten)
};

// PENDING_OAUTH_STATES: every `state` that an OAuth start handed out, kept for `OAUTH_STATE_LIFETIME` and good for
// one answer, so that a forged or replayed sign-in link is never taken for the user's own.
class PendingOAuthStates {
  public:
    using Clock = std::chrono::steady_clock;

    // Remembers a state handed out at `handed_out`; a state handed out again starts afresh.
    void remember(const std::string& state, Clock::time_point handed_out);
    // Judges the state at `now` and, when it is pending, marks it used, so that a second answer with it fails.
    OAuthStateCheck redeem(const std::string& state, Clock::time_point now);

  private:
    struct Entry {
        Clock::time_point handed_out;
        bool used = false;
    };
    // Forgets entries long past their lifetime, so that the table stays small over a long session.
    void forget_old(Clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

inline constexpr std::chrono::minutes OAUTH_STATE_LIFETIME{10};

// Builds the empty table; `pending_oauth_states_ref` calls it once.
PendingOAuthStates* init_pending_oauth_states();
// The process-wide PENDING_OAUTH_STATES, created on first use and never destroyed.
PendingOAuthStates& pending_oauth_states_ref();

}  // namespace calyvex::state
