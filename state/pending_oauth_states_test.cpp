/*
 * Checks how PendingOAuthStates judges a state over time, covering one answer per state, the
 * ten-minute cutoff, a state handed out again, and the forgetting of old entries, with all times
 * passed in explicitly.
 */
#include "state/pending_oauth_states.h"

#include <gtest/gtest.h>

namespace calyvex::state {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

TEST(PendingOAuthStates, a_state_is_good_for_one_answer_within_ten_minutes) {
    // A default steady_clock time point serves as the start, and every case is an offset from it.
    const PendingOAuthStates::Clock::time_point start{};
    struct Case {
        const char* what;
        const char* state;
        PendingOAuthStates::Clock::duration after;
        OAuthStateCheck expected;
    };
    // The cases share one table and run in order, so "a" is Used at two minutes because the
    // one-minute case redeemed it, and "c" stays Expired because an Expired answer does not mark
    // the entry used.
    const std::vector<Case> cases = {
        {"pending", "a", minutes(1), OAuthStateCheck::Pending},
        {"the same answer again", "a", minutes(2), OAuthStateCheck::Used},
        {"just inside the lifetime", "b", minutes(10) - seconds(1), OAuthStateCheck::Pending},
        {"at the lifetime", "c", minutes(10), OAuthStateCheck::Expired},
        {"expired stays expired", "c", minutes(11), OAuthStateCheck::Expired},
        {"never handed out", "z", minutes(1), OAuthStateCheck::Unknown},
        {"an empty state is no wildcard", "", minutes(1), OAuthStateCheck::Unknown},
    };
    PendingOAuthStates states;
    for (const char* state : {"a", "b", "c"})
        states.remember(state, start);
    for (const Case& c : cases)
        EXPECT_EQ(states.redeem(c.state, start + c.after), c.expected) << c.what;
}

TEST(PendingOAuthStates, old_entries_are_forgotten_and_a_state_handed_out_again_starts_afresh) {
    const PendingOAuthStates::Clock::time_point start{};
    PendingOAuthStates states;
    states.remember("again", start);
    EXPECT_EQ(states.redeem("again", start + minutes(1)), OAuthStateCheck::Pending);
    // Remembering "again" once more replaces its entry with a fresh time and used flag, so the
    // redeem at three minutes is Pending again.
    states.remember("again", start + minutes(2));
    EXPECT_EQ(states.redeem("again", start + minutes(3)), OAuthStateCheck::Pending);

    states.remember("late", start);
    // At 25 minutes "late" is past FORGET_AFTER (twice the ten-minute lifetime, so 20 minutes),
    // and forget_old erases it before the lookup, so the answer is Unknown rather than Expired.
    EXPECT_EQ(states.redeem("late", start + minutes(25)), OAuthStateCheck::Unknown);
}

}  // namespace
}  // namespace calyvex::state
