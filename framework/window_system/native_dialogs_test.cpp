/*
 * Checks the any-case extension glob with the C library's fnmatch. Letters match in either case,
 * the glob stays anchored to the end of the name, and a '*' inside the extension stands only for
 * itself.
 */
#include "framework/window_system/native_dialogs.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace calyvex::framework {
namespace {

TEST(FileFilterPattern, the_ics_filter_matches_the_extension_in_any_letter_case_only) {
    std::string pattern = any_case_extension_pattern("ics");
    EXPECT_EQ(pattern, "*.[iI][cC][sS]");
    for (const char* name : {"a.ics", "B.ICS", "c.Ics", "two.dots.iCs"})
        EXPECT_EQ(fnmatch(pattern.c_str(), name, 0), 0) << name;
    // A trailing suffix, a missing dot, a short extension or an extra letter each fail, because
    // "*." must be followed by exactly the three bracketed letters.
    for (const char* name : {"a.ics.txt", "aics", "a.ic", "a.icsx"})
        EXPECT_NE(fnmatch(pattern.c_str(), name, 0), 0) << name;
    // "t*r" gives "*.[tT][*][rR]", so "x.T*R" matches and "x.Tar" does not.
    std::string odd = any_case_extension_pattern("t*r");
    EXPECT_EQ(fnmatch(odd.c_str(), "x.T*R", 0), 0);
    EXPECT_NE(fnmatch(odd.c_str(), "x.Tar", 0), 0);
}

}  // namespace
}  // namespace calyvex::framework
