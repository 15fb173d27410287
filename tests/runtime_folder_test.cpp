// The user's runtime folder found again where a host cleared XDG_RUNTIME_DIR.
#include "helpers/xvfb.h"
#include "platform/posix/posix_runtime_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using hv::test::TempDir;
using hv::test::WriteFile;

namespace {

// What stands at <parent>/<our uid>.
enum class Made { Nothing, Folder, File, LinkToPrivateFolder };

// The mode is the folder's or the file's; the link case ignores it. When taken is false, the
// lookup must give an empty string.
struct Case {
    const char* name;
    Made made;
    mode_t mode;
    bool ownedByUs;
    bool taken;
};

// Makes parent/<uid> as the case says; another's ownership needs root.
bool MakeCase(const std::string& parent, const Case& c)
{
    const std::string folder = parent + "/" + std::to_string(::geteuid());
    switch (c.made) {
    case Made::Nothing:
        return true;
    case Made::File:
        WriteFile(folder, "x");
        // chmod sets the exact mode, which the process's umask could otherwise narrow.
        return ::chmod(folder.c_str(), c.mode) == 0;
    case Made::LinkToPrivateFolder:
        // The link's target is relative, so it resolves beside the link. The folder behind it is
        // the user's own with 0700, so a check that followed the link would accept it.
        return ::mkdir((parent + "/real").c_str(), 0700) == 0 && ::symlink("real", folder.c_str()) == 0;
    case Made::Folder:
        if (::mkdir(folder.c_str(), 0700) != 0 || ::chmod(folder.c_str(), c.mode) != 0) return false;
        // The added number only has to make the owner differ from the running user.
        return c.ownedByUs || ::chown(folder.c_str(), ::geteuid() + 4242, ::getegid()) == 0;
    }
    return false;
}

TEST(UserRuntimeFolder, OnlyTheUsersOwnFolderWithMode0700)
{
    const Case cases[] = {
        {"the user's own, 0700", Made::Folder, 0700, true, true},
        {"missing", Made::Nothing, 0, true, false},
        {"open to the group", Made::Folder, 0750, true, false},
        {"open to all", Made::Folder, 0755, true, false},
        {"sticky", Made::Folder, 01700, true, false},
        {"another user's", Made::Folder, 0700, false, false},
        {"a file", Made::File, 0700, true, false},
        {"a link to a private folder", Made::LinkToPrivateFolder, 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the chown in MakeCase would fail and its assertion would end the whole
        // test, so the row is left out.
        if (!c.ownedByUs && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a folder to another user\n", c.name);
            continue;
        }
        // A new parent for each row, because they all make the same name, the user's number,
        // inside it.
        TempDir parent;
        ASSERT_TRUE(MakeCase(parent.path(), c));
        const std::string expected = c.taken ? parent.path() + "/" + std::to_string(::geteuid()) : "";
        EXPECT_EQ(platform::UserRuntimeFolder(parent.path()), expected);
    }
}

// Unset, empty and relative values all count as missing and are replaced; an absolute path is
// kept.
TEST(SetMissingRuntimeFolder, SetsOnlyWhatIsMissing)
{
    TempDir parent;
    const std::string own = parent.path() + "/" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    struct Row {
        const char* given; // nullptr: unset
        const char* after; // nullptr: the user's folder
    } rows[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {"relative/run", nullptr},
        {"/somewhere/else", "/somewhere/else"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given ? row.given : "(unset)");
        // Each row puts the variable in its own state first, since the call under test changes the
        // environment of this very process.
        if (row.given) {
            ::setenv("XDG_RUNTIME_DIR", row.given, 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        // The result is true just when the call set the variable.
        EXPECT_EQ(platform::SetMissingRuntimeFolder(parent.path()), row.after == nullptr);
        const char* now = std::getenv("XDG_RUNTIME_DIR");
        // Must stop the test here, as building a string from a null pointer below is undefined.
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(std::string(now), row.after ? row.after : own);
    }
    // Without a folder fit for it, nothing is set.
    TempDir empty;
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(platform::SetMissingRuntimeFolder(empty.path()));
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
}

} // namespace
