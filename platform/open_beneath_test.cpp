/*
 * Runs open_beneath and open_beneath_by_walk through one parameterized suite on a scratch tree: a
 * folder "in" holding links that lead out of it, to a subfolder and to a file, beside a folder
 * "out". Plain paths must open, and every link or ".." must be refused. A separate test covers
 * open_folder_beneath making folders and open_without_links working from "/".
 */
#include "platform/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace calyvex::platform {
namespace {

namespace fs = std::filesystem;

using Opener = std::expected<UniqueFd, int> (*)(int, std::string_view, int, mode_t);

class OpenBeneath : public ::testing::TestWithParam<Opener> {
  protected:
    void SetUp() override {
        // mkdtemp fills the X's in place, so the pattern must be a writable array. It then names
        // the unique root of the tree in/sub/file and out/secret, with three links in "in": to-out
        // (absolute, leading out) and to-sub and to-file (relative, staying inside).
        char pattern[] = "/tmp/calyvex-beneath-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "in" / "sub");
        fs::create_directories(root_ / "out");
        std::ofstream(root_ / "in" / "sub" / "file") << "inside";
        std::ofstream(root_ / "out" / "secret") << "outside";
        fs::create_directory_symlink(root_ / "out", root_ / "in" / "to-out");
        fs::create_directory_symlink("sub", root_ / "in" / "to-sub");
        fs::create_symlink("sub/file", root_ / "in" / "to-file");
        // An O_PATH descriptor is enough for the *at calls the openers make.
        folder_ = UniqueFd(open((root_ / "in").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder_.valid());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    UniqueFd folder_;
};

TEST_P(OpenBeneath, opens_what_lies_beneath_and_refuses_every_link_and_every_way_out) {
    const Opener open_at = GetParam();
    struct Case {
        const char* relative;
        int flags;
        int error;  // 0: opened
    };
    // to-sub and to-file stay inside the folder yet are still refused, as any link is. "to-file"
    // with plain O_PATH is the case the walk's final check catches, since its added O_NOFOLLOW
    // opens the link itself. "sub/../../out" puts the ".." after an ordinary component.
    const Case cases[] = {
        {"sub/file", O_RDONLY, 0},          {"sub", O_RDONLY | O_DIRECTORY, 0},
        {"", O_PATH | O_DIRECTORY, 0},      {"to-out/secret", O_RDONLY, ELOOP},
        {"to-sub/file", O_RDONLY, ELOOP},   {"to-sub", O_RDONLY | O_DIRECTORY, ELOOP},
        {"to-file", O_RDONLY, ELOOP},       {"to-file", O_PATH, ELOOP},
        {"../out/secret", O_RDONLY, EXDEV}, {"sub/../../out/secret", O_RDONLY, EXDEV},
        {"missing", O_RDONLY, ENOENT},
    };
    for (const Case& c : cases) {
        auto fd = open_at(folder_.get(), c.relative, c.flags, 0);
        if (c.error == 0) {
            EXPECT_TRUE(fd.has_value()) << c.relative << ": " << (fd ? 0 : fd.error());
        } else if (fd) {
            ADD_FAILURE() << c.relative << " was opened";
        } else if (c.error == ELOOP) {
            // A link where a folder is asked for may also be called "not a folder".
            EXPECT_TRUE(fd.error() == ELOOP || fd.error() == ENOTDIR) << c.relative << ": " << fd.error();
        } else {
            EXPECT_EQ(fd.error(), c.error) << c.relative;
        }
    }
    // A caller that asks for a link itself gets the link, not what it points to.
    auto link = open_at(folder_.get(), "to-out", O_PATH | O_NOFOLLOW, 0);
    ASSERT_TRUE(link.has_value());
    struct stat info {};
    // fstatat with an empty path and AT_EMPTY_PATH looks at the descriptor itself, so S_ISLNK
    // shows the link was opened, not followed.
    ASSERT_EQ(fstatat(link->get(), "", &info, AT_EMPTY_PATH), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // A file made beneath the folder is made there.
    auto made = open_at(folder_.get(), "sub/new", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(fs::is_regular_file(root_ / "in" / "sub" / "new"));
}

// The name is chosen by comparing the function pointer, so the report reads "openat2" or "walk".
INSTANTIATE_TEST_SUITE_P(Ways, OpenBeneath, ::testing::Values(&open_beneath, &open_beneath_by_walk),
                         [](const ::testing::TestParamInfo<Opener>& info) {
                             return info.param == &open_beneath ? std::string("openat2") : std::string("walk");
                         });

TEST(OpenFolderBeneath, makes_missing_folders_but_never_through_a_link) {
    char pattern[] = "/tmp/calyvex-beneath-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "elsewhere");
    // "linked" is an absolute link to the sibling "elsewhere"; making "linked/x" must fail and
    // leave nothing there.
    fs::create_directory_symlink(root / "elsewhere", root / "linked");
    UniqueFd folder(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto made = open_folder_beneath(folder.get(), "a/b", true, 0700);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
    // Masking with perms::all drops everything but the permission bits, so the 0700 that was
    // passed must come out exactly as owner_all.
    EXPECT_EQ(fs::status(root / "a").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(open_folder_beneath(folder.get(), "c", false, 0700).has_value());
    EXPECT_FALSE(fs::exists(root / "c"));
    auto through_link = open_folder_beneath(folder.get(), "linked/x", true, 0700);
    EXPECT_FALSE(through_link.has_value());
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "x"));
    // Starting from "/", the link is refused even as the last component, although O_NOFOLLOW was
    // not asked for.
    EXPECT_FALSE(open_without_links((root / "linked").string(), O_PATH | O_DIRECTORY).has_value());
    EXPECT_TRUE(open_without_links((root / "a" / "b").string(), O_PATH | O_DIRECTORY).has_value());
    fs::remove_all(root);
}

}  // namespace
}  // namespace calyvex::platform
