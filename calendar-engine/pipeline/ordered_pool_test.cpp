// The ordered pool: finished tasks come back in the order they were submitted, and what a worker's work throws comes
// back to the calling thread instead of ending the process.

#include "calendar-engine/pipeline/ordered_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace calyvex::calendar_engine::pipeline {
namespace {

// Carries a task's input and its result; `squared` stays 0 when the work throws.
struct Numbered {
    int number = 0;
    int squared = 0;
};
struct NoState {};

using Pool = OrderedPool<Numbered, NoState>;

// Window of 4 tasks and a 1 MiB byte budget; the tests submit each task as 1 byte, so only the
// count of 4 ever fills the window. A `failing` of -1 matches no submitted number, since they run
// 0 to 19.
Pool pool_of(unsigned workers, int failing) {
    return Pool(
        workers, 4, 1 << 20, [] { return std::make_unique<NoState>(); },
        [failing](Numbered& task, NoState&) {
            if (task.number == failing)
                throw std::runtime_error("item " + std::to_string(task.number) + " failed");
            task.squared = task.number * task.number;
        });
}

TEST(OrderedPool, finishes_in_submission_order_and_a_failed_task_comes_back_to_the_caller) {
    // 0 workers takes the inline path in `submit`; 3 workers takes the threaded path with its
    // window.
    for (const unsigned workers : {0u, 3u}) {
        SCOPED_TRACE(workers);
        Pool pool = pool_of(workers, -1);
        std::vector<int> finished;
        const auto finish = [&](Numbered& task) {
            finished.push_back(task.squared);
            return true;
        };
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(pool.submit(std::make_unique<Numbered>(Numbered{i}), 1, finish));
        ASSERT_TRUE(pool.drain(finish));
        std::vector<int> expected;
        for (int i = 0; i < 20; ++i)
            expected.push_back(i * i);
        // The order matches even with 3 workers finishing in any order, since the pool hands tasks
        // back oldest first.
        EXPECT_EQ(finished, expected);

        Pool failing = pool_of(workers, 5);
        std::vector<int> before;
        const auto keep = [&](Numbered& task) {
            before.push_back(task.number);
            return true;
        };
        // Inline, the submit of task 5 throws at once; threaded, task 5 is rethrown by whichever
        // later submit or drain finishes it.
        try {
            for (int i = 0; i < 20; ++i)
                failing.submit(std::make_unique<Numbered>(Numbered{i}), 1, keep);
            failing.drain(keep);
            ADD_FAILURE() << "the failed task was not reported";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "item 5 failed");
        }
        // Tasks after 5 never reach `keep`: the failure sets the pool's stopped state.
        EXPECT_EQ(before, (std::vector<int>{0, 1, 2, 3, 4}));
        // Once stopped, drain finishes nothing and reports false.
        EXPECT_FALSE(failing.drain(keep));
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine::pipeline
