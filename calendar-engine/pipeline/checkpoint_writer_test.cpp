// The background checkpoint writer: the checkpoint left on the disk is the newest one handed over, and an output that
// cannot be flushed ends the run instead of being counted.

#include "calendar-engine/pipeline/checkpoint_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

namespace fs = std::filesystem;

// Records ten output bytes per item, matching the ten bytes the first test writes before each
// submission; e.g. next_index 500 records 5000 bytes.
Checkpoint checkpoint_at(std::int64_t next_index, const fs::path& output) {
    Checkpoint checkpoint;
    checkpoint.input_path = "in.ics";
    checkpoint.format = "CSV";
    checkpoint.next_index = next_index;
    checkpoint.total_items = 1000;
    checkpoint.partial_output = PartialOutput{output.string(), static_cast<std::uint64_t>(next_index) * 10};
    return checkpoint;
}

TEST(CheckpointWriter, the_checkpoint_on_the_disk_is_the_newest_handed_over) {
    testing::ScratchFolder scratch;
    const fs::path output = scratch.path() / ".out.csv.0000abcd.part";
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const fs::path path = scratch.path() / "checkpoints" / "in_checkpoint.json";
    std::vector<std::string> warnings;
    {
        CheckpointWriter writer(path);
        // Ten quick submissions may replace each other while the thread is busy; only the last, at
        // 500, has to be the one on disk.
        for (int next = 50; next <= 500; next += 50) {
            ASSERT_EQ(write(fd, "0123456789", 10), 10);
            ASSERT_TRUE(writer.submit(checkpoint_at(next, output), fd, "out.csv"));
        }
        // wait returns only when the slot is empty and no write is in progress, so the file read
        // next is final.
        ASSERT_TRUE(writer.wait(warnings));
        auto read = read_checkpoint(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->next_index, 500);
        EXPECT_EQ(read->partial_output->bytes, 5000u);
        // Handed over and never waited for: the writer finishes it before it goes.
        ASSERT_TRUE(writer.submit(checkpoint_at(550, output), fd, "out.csv"));
    }
    // Leaving the block ran the destructor, which wrote the still-queued 550 checkpoint before its
    // thread stopped.
    EXPECT_EQ(read_checkpoint(path)->next_index, 550);
    EXPECT_TRUE(warnings.empty());
    close(fd);
}

TEST(CheckpointWriter, an_output_that_cannot_be_flushed_fails_the_run_and_is_never_counted) {
    testing::ScratchFolder scratch;
    const fs::path path = scratch.path() / "in_checkpoint.json";
    CheckpointWriter writer(path);
    // Descriptor -1 makes fdatasync fail with EBADF, which gives the "Bad file descriptor" message
    // checked below.
    ASSERT_TRUE(writer.submit(checkpoint_at(50, scratch.path() / ".out.csv.0000abcd.part"), -1, "out.csv"));
    std::vector<std::string> warnings;
    auto waited = writer.wait(warnings);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), "Cannot write out.csv: Bad file descriptor");
    // The flush failed before the checkpoint would have been written, so no file exists.
    EXPECT_FALSE(fs::exists(path));
    // The first flush error sticks: a later submit fails with the same text and queues nothing.
    auto again = writer.submit(checkpoint_at(100, scratch.path() / ".out.csv.0000abcd.part"), -1, "out.csv");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), waited.error());
}

}  // namespace
}  // namespace calyvex::calendar_engine::pipeline
