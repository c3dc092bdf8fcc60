/*
 * Feeds a mixed uri-list through local_paths_of_uri_list and checks which lines survive and how
 * their paths decode.
 */
#include "framework/window_system/uri_list.h"

#include <gtest/gtest.h>

namespace calyvex::framework {
namespace {

TEST(UriList, keeps_local_file_paths_decoded_and_drops_the_rest) {
    std::string text =
        "# dragged from a file manager\r\n"
        "file:///home/u/My%20Calendar.ics\r\n"
        "file://localhost/home/u/b.ICS\r\n"
        "FILE:///home/u/%C3%A9t%C3%A9.ics\n"
        "file://otherhost/home/u/remote.ics\n"
        "https://example.com/c.ics\n"
        "file:///home/u/nul%00.ics\n"
        "file:///home/u/100%25%zz.ics\n"
        "\n"
        "file:///home/u/last.ics";
    // The remote-host, https and "%00" lines are dropped. "%25" decodes to "%", while the invalid
    // "%zz" stays as written, giving "100%%zz".
    EXPECT_EQ(local_paths_of_uri_list(text),
              (std::vector<std::string>{"/home/u/My Calendar.ics", "/home/u/b.ICS", "/home/u/\xC3\xA9t\xC3\xA9.ics",
                                        "/home/u/100%%zz.ics", "/home/u/last.ics"}));
    EXPECT_TRUE(local_paths_of_uri_list("").empty());
}

}  // namespace
}  // namespace calyvex::framework
