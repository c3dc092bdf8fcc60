// Every corpus calendar and test fixture in every format, under several option sets, gives exactly the bytes it gave
// when the table was made: a change to how items are read or written must not change a single output byte.

#include <gtest/gtest.h>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

class ConvertDigests : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvertDigests, every_output_is_byte_identical_to_the_checked_in_table) {
    const std::string shared = testing::corpus_file("x").parent_path().parent_path().string();
    auto check = testing::run_python({testing::testdata_file("output_digests.py"), testing::engine_path(), shared,
                                      testing::testdata_file("output_digests.tsv"), "--format", GetParam()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertDigests,
                         ::testing::Values("ics", "csv", "mbox", "txt", "eml", "emlx", "html"));

}  // namespace
}  // namespace calyvex::calendar_engine
