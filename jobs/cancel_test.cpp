#include "jobs/cancel.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/process.h"
#include "state/active_processes.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::jobs {
namespace {

TEST(Cancel, a_process_that_is_no_longer_ours_is_never_signalled) {
    fake_engine::ScratchFolder scratch;
    fake_engine::use_script(scratch, "out {}");
    auto ended = platform::ChildProcess::spawn({fake_engine::path(), {}, {}});
    ASSERT_TRUE(ended);
    const platform::ProcessRef stale = ended->ref();
    ASSERT_TRUE(ended->wait());  // reaped: its id is free for the system to hand out again

    fake_engine::use_script(scratch, "hang");
    auto living = platform::ChildProcess::spawn({fake_engine::path(), {}, {}});
    ASSERT_TRUE(living);

    state::active_processes_ref().insert("conv_stale", stale);
    EXPECT_EQ(pst_cancel("conv_stale").error(), "Failed to cancel operation: taskkill unsuccessful");
    EXPECT_FALSE(state::active_processes_ref().contains("conv_stale"));
    EXPECT_EQ(pst_cancel("conv_stale").error(), "No active operation found for the given ID");
    // Still running: only a signal through the recorded pidfd could have ended it.
    EXPECT_EQ(::kill(static_cast<pid_t>(living->pid()), 0), 0);

    state::active_processes_ref().insert("conv_living", living->ref());
    EXPECT_EQ(pst_cancel("conv_living"), "Operation cancelled");
    const auto finished = living->wait();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->exit_code, 128 + SIGKILL);
}

}  // namespace
}  // namespace calyvex::jobs
