/*
 * Drives the path module through the test harness with a fixed fake environment. A table lists
 * each command, its arguments, and either the exact JSON answer or the exact error text expected.
 * Each case is sent by full command name and checked against its row.
 */
#include "framework/modules/path_module.h"

#include <gtest/gtest.h>

#include "framework/modules/module_test_harness.h"

namespace calyvex::framework::modules {
namespace {

// Only HOME and two XDG variables exist here. The expected answers show Desktop landing in
// /home/u/Desktop and Document in /home/u itself, and with no XDG_RUNTIME_DIR code 22 must fail.
std::optional<std::string> fake_env(const std::string& name) {
    if (name == "HOME")
        return "/home/u";
    if (name == "XDG_CONFIG_HOME")
        return "/nonexistent-config";
    if (name == "XDG_DATA_HOME")
        return "/home/u/data";
    return std::nullopt;
}

struct Case {
    std::string command;
    Json args;
    // A null value goes with every error case, since only the error text is compared there.
    Json value;  // expected answer when `error` is empty
    std::string error;
};

TEST(PathModule, resolves_folders_and_answers_the_path_helpers) {
    ModuleHarness h({make_path_module(fake_env)});
    // The string "18" fails because the code must be a JSON integer. A trailing slash is trimmed
    // before ".ics" is cut, giving "b". "/x", "y", "." resolves to "/x/y" because the leading
    // absolute element discards the working folder.
    const Case cases[] = {
        {"resolve_directory", {{"directory", 18}}, "/home/u/Desktop", ""},
        {"resolve_directory", {{"directory", 21}}, "/home/u", ""},
        {"resolve_directory", {{"directory", 6}}, "/home/u", ""},
        {"resolve_directory", {{"directory", 14}}, "/home/u/data/com.norvanesoft.calyvex", ""},
        {"resolve_directory", {{"directory", 3}}, "/nonexistent-config", ""},
        {"resolve_directory", {{"directory", 18}, {"path", "ics-export"}}, "/home/u/Desktop/ics-export", ""},
        {"resolve_directory", {{"directory", 22}}, nullptr, "unknown path"},
        {"resolve_directory", {{"directory", 99}}, nullptr, "unknown directory code 99"},
        {"resolve_directory",
         {{"directory", "18"}},
         nullptr,
         "invalid args `directory` for command `resolve_directory`: expected a directory code"},
        {"basename", {{"path", "/a/b.ics"}}, "b.ics", ""},
        {"basename", {{"path", "/a/b.ics/"}, {"ext", ".ics"}}, "b", ""},
        {"basename", {{"path", "/"}}, nullptr, "could not get the base name of /"},
        {"dirname", {{"path", "/a/b.ics"}}, "/a", ""},
        {"dirname", {{"path", "b.ics"}}, nullptr, "could not get the parent folder of b.ics"},
        {"extname", {{"path", "/a/b.tar.ICS"}}, "ICS", ""},
        {"extname", {{"path", "/a/b"}}, nullptr, "the path has no extension: /a/b"},
        {"is_absolute", {{"path", "/a"}}, true, ""},
        {"is_absolute", {{"path", "a/b"}}, false, ""},
        {"join", {{"paths", {"/a", "b", "../c"}}}, "/a/c", ""},
        {"join", {{"paths", {"/a", "/b"}}}, "/b", ""},
        {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c", ""},
        {"normalize", {{"path", ""}}, ".", ""},
        {"resolve", {{"paths", {"/x", "y", "."}}}, "/x/y", ""},
        {"join", {{"paths", "/a"}}, nullptr, "invalid args `paths` for command `join`: expected a list of paths"},
    };
    for (const Case& c : cases) {
        // The "plugin:path|" prefix routes the call to the module named "path".
        Answer a = h.call("plugin:path|" + c.command, c.args);
        if (c.error.empty()) {
            EXPECT_TRUE(a.ok) << c.command << " " << c.args.dump() << ": " << a.error();
            EXPECT_EQ(a.value, c.value) << c.command << " " << c.args.dump();
        } else {
            EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
            EXPECT_EQ(a.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace calyvex::framework::modules
