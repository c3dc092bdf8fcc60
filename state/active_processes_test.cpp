/*
 * Checks ActiveProcessMap on a local map, where a second insert replaces the first and a remove
 * works once, and checks new_run_id, first with fixed clock values in one thread and then from
 * eight threads sharing the process-wide table.
 */
#include "state/active_processes.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <vector>

namespace calyvex::state {
namespace {

platform::ProcessRef process(std::uint32_t pid) {
    return platform::ProcessRef(pid, nullptr);
}

TEST(ActiveProcesses, replaces_an_entry_under_the_same_id_and_removes_it_once) {
    ActiveProcessMap map;
    map.insert("extract_1", process(10));
    map.insert("extract_1", process(11));
    map.insert("conv_1", process(12));

    EXPECT_TRUE(map.contains("extract_1"));
    auto removed = map.remove("extract_1");
    ASSERT_TRUE(removed.has_value());
    // The second insert under "extract_1" replaced pid 10, so the removed entry carries 11.
    EXPECT_EQ(removed->pid(), 11u);
    EXPECT_FALSE(map.remove("extract_1").has_value());
    EXPECT_FALSE(map.contains("extract_1"));
    EXPECT_TRUE(map.contains("conv_1"));
}

// Trace: extract_ at 1000 gives 1000, then 1001 and 1002 while the clock stays put; conv_ keeps
// its own last value and gets 1000; extract_ at 1001 is behind 1002 and gets 1003; 5000 is taken
// as is; 4000 is earlier, so it gets 5001.
TEST(ActiveProcesses, run_ids_of_one_kind_take_the_next_free_millisecond) {
    ActiveProcessMap map;
    const std::pair<std::string, std::int64_t> calls[] = {
        {"extract_", 1000}, {"extract_", 1000}, {"extract_", 1000}, {"conv_", 1000},
        {"extract_", 1001}, {"extract_", 5000}, {"extract_", 4000},
    };
    std::vector<std::string> ids;
    for (const auto& [prefix, now] : calls)
        ids.push_back(map.new_run_id(prefix, now));
    EXPECT_EQ(ids, (std::vector<std::string>{"extract_1000", "extract_1001", "extract_1002", "conv_1000",
                                             "extract_1003", "extract_5000", "extract_5001"}));
}

TEST(ActiveProcesses, threads_asking_at_once_never_share_a_run_id) {
    std::vector<std::future<std::vector<std::string>>> batches;
    for (int t = 0; t < 8; ++t) {
        batches.push_back(std::async(std::launch::async, [] {
            std::vector<std::string> ids;
            for (int i = 0; i < 200; ++i)
                ids.push_back(active_processes_ref().new_run_id("send_", 42));
            return ids;
        }));
    }
    std::set<std::string> unique;
    for (auto& batch : batches)
        for (auto& id : batch.get())
            unique.insert(id);
    EXPECT_EQ(unique.size(), 8u * 200u);
    EXPECT_EQ(&active_processes_ref(), &active_processes_ref());
}

}  // namespace
}  // namespace calyvex::state
