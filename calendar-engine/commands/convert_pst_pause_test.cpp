// A pause made while a PST run is inside one long write, where the item loop does not look, holds the run until the
// pause file is gone; the file it then completes is the one an uninterrupted run makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "calendar-engine/commands/convert_test_support.h"
#include "calendar-engine/pipeline/run_progress.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;

const std::string CALENDAR_START = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
const std::string CALENDAR_END = "END:VCALENDAR\r\n";

// More than opening a PST file ever writes: a file this large holds the blocks of an item.
constexpr std::uintmax_t OPENED_BYTES = 1u << 20;

// So many items that completing their file (folders, B-trees, maps and header) takes a good part of a second.
constexpr int MANY_ITEMS = 50000;

std::string many_small_items() {
    std::string text = CALENDAR_START;
    for (int i = 1; i <= MANY_ITEMS; ++i) {
        const std::string number = std::to_string(i);
        text += "BEGIN:VEVENT\r\nUID:item-" + number +
                "\r\nDTSTART:20240102T100000Z\r\nDTEND:20240102T110000Z\r\nSUMMARY:Item " + number +
                "\r\nEND:VEVENT\r\n";
    }
    return text + CALENDAR_END;
}

// One item whose 32 MiB attachment makes up nearly all of the file, so that its blocks take a while to write.
std::string one_item_with_a_large_attachment() {
    std::string text = CALENDAR_START + "BEGIN:VEVENT\r\nUID:large-1\r\nDTSTART:20240102T100000Z\r\nSUMMARY:Large\r\n" +
                       "ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=application/octet-stream;X-FILENAME=large.bin:";
    const std::string line(72, 'A');
    for (std::size_t written = 0; written < (32u << 20) / 3 * 4; written += line.size()) {
        text += (written == 0 ? "" : "\r\n ") + line;
    }
    return text + "\r\nEND:VEVENT\r\n" + CALENDAR_END;
}

struct LongWrite {
    std::string name;
    std::string (*calendar)();
    int items;
    // The progress line after which the run's only write left is the long one; the run is stopped there once its
    // temporary file has grown past OPENED_BYTES.
    std::string stop_after;
    // Stopped with its file below this share of the whole, the run still has blocks of the long write to write.
    double inside_below;
    // The done count while held: the items written before the long write.
    int held_at;
    // The shell goes away while the run is held, so that no one reads the Resumed line.
    bool shell_leaves = false;
};

void PrintTo(const LongWrite& c, std::ostream* out) {
    *out << c.name;
}

// The temporary file a run is writing its PST into, if any.
std::optional<fs::path> temporary_output(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".") && name.ends_with(".part")) {
            return it->path();
        }
    }
    return std::nullopt;
}

std::uintmax_t size_on_disk(const std::optional<fs::path>& path) {
    std::error_code error;
    const std::uintmax_t size = path ? fs::file_size(*path, error) : 0;
    return error ? 0 : size;
}

class PstPause : public ::testing::TestWithParam<LongWrite> {
  protected:
    fs::path appdata() const { return scratch_.path() / "appdata"; }
    fs::path checkpoint() const { return appdata() / "Fennoway" / "checkpoints" / "calendar_checkpoint.json"; }
    std::string progress(int done, const std::string& message) const {
        return "PROGRESS:" + std::to_string(done) + ":" + std::to_string(GetParam().items) + ":" + message;
    }
    ScratchFolder scratch_;
};

TEST_P(PstPause, a_pause_made_inside_a_long_write_holds_the_run_until_the_pause_file_is_gone) {
    const LongWrite& c = GetParam();
    const std::string input = scratch_.write("calendar.ics", c.calendar());
    const fs::path reference = scratch_.path() / "reference";
    auto uninterrupted = testing::run_engine(testing::convert_arguments(input, "pst", reference.string()), appdata());
    ASSERT_EQ(uninterrupted.exit_code, 0) << uninterrupted.out;
    const std::string complete = read_file(reference / "calendar.pst");

    const fs::path out_dir = scratch_.path() / "out";
    const fs::path pause = scratch_.path() / "pst_pause_conv_1";
    testing::StreamingEngine run(testing::convert_arguments(input, "pst", out_dir.string(), pause.string()), appdata());
    bool reached = false;
    while (auto line = run.next_line()) {
        if (line->ends_with(":" + c.stop_after)) {
            reached = true;
            break;
        }
    }
    ASSERT_TRUE(reached);
    std::optional<fs::path> temporary;
    while (size_on_disk(temporary = temporary_output(out_dir)) <= OPENED_BYTES && run.try_wait() == -1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stopped, the run stands still inside the long write, where only the sink can see the pause. A stop that came
    // too late, the write's blocks all written, tells nothing either way.
    ASSERT_TRUE(run.suspend()) << "the run ended before it could be stopped";
    if (static_cast<double>(size_on_disk(temporary)) >= c.inside_below * static_cast<double>(complete.size())) {
        run.go_on();
        GTEST_SKIP() << "the run was past the long write's blocks when it was stopped";
    }
    { std::ofstream(pause).put('\n'); }
    // The stop outlasts the poll interval, so the very next block the run writes makes it look.
    std::this_thread::sleep_for(2 * pipeline::PAUSE_POLL);
    run.go_on();

    ASSERT_EQ(run.next_line(), progress(c.held_at, "Paused"));
    const std::uintmax_t held_size = size_on_disk(temporary);
    EXPECT_EQ(run.next_line(std::chrono::milliseconds(1500)), std::nullopt);
    EXPECT_EQ(run.try_wait(), -1) << "the run ended while the pause file existed";
    EXPECT_EQ(size_on_disk(temporary), held_size) << "the run went on writing while held";
    EXPECT_FALSE(fs::exists(out_dir / "calendar.pst"));
    // The checkpoint saved on the pause counts what was done and names the file being written.
    auto saved = nlohmann::json::parse(read_file(checkpoint()));
    EXPECT_EQ(saved["NextIndex"], c.held_at);
    EXPECT_EQ(saved["PartialOutput"]["Path"], temporary->string());
    EXPECT_GE(saved["PartialOutput"]["Bytes"].get<std::uintmax_t>(), held_size);

    if (c.shell_leaves) {
        run.close_errors();
    }
    fs::remove(pause);
    if (!c.shell_leaves) {
        EXPECT_EQ(run.next_line(), progress(c.held_at, "Resumed"));
    }
    // Also without a shell to tell: completing the file is harmless, and a completed run keeps no checkpoint.
    EXPECT_EQ(run.wait(), 0);
    EXPECT_TRUE(read_file(out_dir / "calendar.pst") == complete) << "the held file differs from an uninterrupted one";
    EXPECT_FALSE(temporary_output(out_dir));
    EXPECT_FALSE(fs::exists(checkpoint()));
}

INSTANTIATE_TEST_SUITE_P(LongWrites, PstPause,
                         ::testing::Values(
                             // After the last item, completing the file: the folders, B-trees, maps and header.
                             LongWrite{.name = "completing_a_large_file",
                                       .calendar = many_small_items,
                                       .items = MANY_ITEMS,
                                       .stop_after = "Finishing",
                                       .inside_below = 1.0,
                                       .held_at = MANY_ITEMS},
                             LongWrite{.name = "completing_a_large_file_for_a_shell_that_went_away",
                                       .calendar = many_small_items,
                                       .items = MANY_ITEMS,
                                       .stop_after = "Finishing",
                                       .inside_below = 1.0,
                                       .held_at = MANY_ITEMS,
                                       .shell_leaves = true},
                             // The attachment's blocks: stopped in their first half, the item is still being written.
                             LongWrite{.name = "an_item_with_a_large_attachment",
                                       .calendar = one_item_with_a_large_attachment,
                                       .items = 1,
                                       .stop_after = "Starting",
                                       .inside_below = 0.5,
                                       .held_at = 0}),
                         [](const ::testing::TestParamInfo<LongWrite>& info) { return info.param.name; });

}  // namespace
}  // namespace calyvex::calendar_engine
