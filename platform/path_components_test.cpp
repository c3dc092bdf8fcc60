/*
 * Table test of path_components on empty, slash-only, ordinary, dotted and odd-character paths.
 */
#include "platform/path_components.h"

#include <gtest/gtest.h>

#include <string>

namespace calyvex::platform {
namespace {

TEST(PathComponents, leaves_out_empty_components_and_keeps_dots_for_the_caller) {
    const struct {
        std::string path;
        std::vector<std::string_view> components;
    } cases[] = {
        {"", {}},
        {"/", {}},
        {"//", {}},
        {"a", {"a"}},
        {"/home/ada/file.ics", {"home", "ada", "file.ics"}},
        {"a//b/", {"a", "b"}},
        {"./a/../b", {".", "a", "..", "b"}},
        {"a b/\\c", {"a b", "\\c"}},
    };
    // A backslash and a space are ordinary bytes to the split. Each path is quoted in the report
    // so that an empty one still shows.
    for (const auto& c : cases)
        EXPECT_EQ(path_components(c.path), c.components) << '"' << c.path << '"';
}

}  // namespace
}  // namespace calyvex::platform
