// libical's complaints are caught per thread: items are read on several threads at once, and each catcher must see
// its own thread's text and nothing of the others', however their spans overlap.

#include "calendar-engine/reader/libical_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace calyvex::calendar_engine {
namespace {

TEST(LibicalMessages, each_thread_catches_its_own_complaints_while_others_catch_theirs) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 2000;
    std::vector<int> wrong(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string expected = "complaint of thread " + std::to_string(t);
            for (int round = 0; round < ROUNDS; ++round) {
                LibicalMessages messages;
                std::fprintf(stderr, "icalparser_add_line(), icalparser.c:786: %s\n", expected.c_str());
                if (messages.first() != expected) {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(THREADS, 0));
}

TEST(LibicalMessages, a_nested_catcher_sees_only_its_own_span) {
    LibicalMessages outer;
    {
        LibicalMessages inner;
        std::fprintf(stderr, "icalcomponent.c:12: inner text\n");
        EXPECT_EQ(inner.first(), "inner text");
    }
    EXPECT_EQ(outer.first(), "");
    std::fprintf(stderr, "outer text\n");
    EXPECT_EQ(outer.first(), "outer text");
}

}  // namespace
}  // namespace calyvex::calendar_engine
