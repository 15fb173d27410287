// The preference-file reader and writer, byte for byte, on real files.
#include "helpers/xvfb.h"
#include "platform/files.h"
#include "platform/prefs.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using hv::test::ReadFile;
using hv::test::TempDir;
using hv::test::WriteFile;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kDefaultFile = kBom + "\r\n[Music]\r\nA = 1\r\nV = 50\r\n";

struct ReadCase {
    const char* name;
    std::string bytes;
    int playMusic;
    int musicVolume;
};

class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override { UseConfigFolder(dir.path()); }
    void UseConfigFolder(const std::string& folder)
    {
        config = folder;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    std::string Folder() const { return config + "/Hollyvane Christmas 2019"; }
    std::string File() const { return Folder() + "/Settings.pref"; }
    void Put(const std::string& bytes)
    {
        ::mkdir(Folder().c_str(), 0755);
        WriteFile(File(), bytes);
    }
    settings::MusicSettings Load() { return settings::LoadMusicSettings(); }
    // What the dialog does for one change, the other setting shown as the file holds it.
    void WriteSetting(const std::string& key, int value)
    {
        settings::MusicSettings shown = settings::LoadMusicSettings();
        (key == "A" ? shown.playMusic : shown.musicVolume) = value;
        settings::WriteMusicSetting(File(), key, shown);
    }
    TempDir dir;
    std::string config;
};

TEST_F(SettingsFolderTest, EmptyConfigurationGetsTheDefaultFile)
{
    settings::EnsureSettingsFile();
    EXPECT_EQ(ReadFile(File()), kDefaultFile);
    EXPECT_EQ(ReadFile(File()).size(), 29u);
    auto settings = Load();
    EXPECT_EQ(settings.playMusic, 1);
    EXPECT_EQ(settings.musicVolume, 50);
    // A second start leaves the file alone.
    Put(kBom + "\r\n[Music]\r\nA = 0\r\n");
    settings::EnsureSettingsFile();
    EXPECT_EQ(ReadFile(File()), kBom + "\r\n[Music]\r\nA = 0\r\n");
}

TEST_F(SettingsFolderTest, ReadingRules)
{
    const ReadCase cases[] = {
        {"default", kDefaultFile, 1, 50},
        {"only A", kBom + "\r\n[Music]\r\nA = 0\r\n", 0, 100},
        {"lower-case key and blanks", "[Music]\n \t a \t=\t 0 \t\n", 0, 100},
        {"LF only", "[Music]\nA = 0\nV = 20\n", 0, 20},
        {"CR only", "[Music]\rA = 0\rV = 21\r", 0, 21},
        {"blank lines", "\r\n\r\n[Music]\r\n\r\n\r\nA = 1\r\n\r\nV = 22\r\n\r\n", 1, 22},
        {"percent", "[Music]\r\nV = 75%\r\n", 1, 75},
        {"negative", "[Music]\r\nV = -5\r\n", 1, -5},
        {"a word", "[Music]\r\nV = loud\r\n", 1, 0},
        {"empty value", "[Music]\r\nV =\r\n", 1, 0},
        {"no equals sign", "[Music]\r\nV\r\n", 1, 0},
        {"first group is read", "[Other]\r\nX = 3\r\n[Music]\r\nA = 0\r\nV = 9\r\n", 1, 100},
        {"no group at all", "A = 0\r\nV = 20\r\n", 0, 20},
        {"keys before the first group are not in it", "V = 7\r\n[Music]\r\nA = 0\r\n", 0, 100},
        {"duplicate key: the first counts", "[Music]\r\nV = 30\r\nV = 40\r\n", 1, 30},
        {"comment lines", "; hello\r\n[Music]\r\n;V = 3\r\nV = 4\r\n", 1, 4},
        {"group text after the bracket", "[Music] trailing\r\nV = 5\r\n", 1, 5},
        {"group without closing bracket", "[Music\r\nV = 6\r\n", 1, 6},
        {"byte-order mark only", kBom, 1, 100},
        {"empty file", "", 1, 100},
        {"Latin-1 bytes", "[Music]\r\n\xE9 = 1\r\nV = 33\r\n", 1, 33},
        {"huge number saturates", "[Music]\r\nV = 99999999999\r\n", 1, 2147483647},
        {"leading plus", "[Music]\r\nV = +12\r\n", 1, 12},
        {"no newline at all", "[Music]", 1, 100},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.bytes);
        auto settings = Load();
        EXPECT_EQ(settings.playMusic, c.playMusic);
        EXPECT_EQ(settings.musicVolume, c.musicVolume);
        // Reading never rewrites.
        EXPECT_EQ(ReadFile(File()), c.bytes);
    }
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* key;
    int value;
    std::string after;
};

TEST_F(SettingsFolderTest, RewritingRules)
{
    const WriteCase cases[] = {
        {"change a value", kDefaultFile, "V", 80, kBom + "\r\n[Music]\r\nA = 1\r\nV = 80\r\n"},
        {"mark added, blanks and spacing normalised", "[Music]\n  A=1\n\n[Other]\nx =  y \n", "A", 0,
         kBom + "\r\n[Music]\r\nA = 0\r\n[Other]\r\nx = y \r\n"},
        {"comment gets its space", ";note\r\n[Music]\r\nA = 1\r\n", "A", 0,
         kBom + "\r\n; note\r\n[Music]\r\nA = 0\r\n"},
        {"pending group added at the end", "[Other]\r\nQ = 1\r\n", "V", 70,
         kBom + "\r\n[Other]\r\nQ = 1\r\n[Music]\r\nV = 70\r\n"},
        {"new key at the end of its group", "[Music]\r\nA = 1\r\n[Other]\r\nQ = 1\r\n", "V", 10,
         kBom + "\r\n[Music]\r\nA = 1\r\nV = 10\r\n[Other]\r\nQ = 1\r\n"},
        {"key name takes the written case", "[music]\r\na = 1\r\n", "A", 0, kBom + "\r\n[music]\r\nA = 0\r\n"},
        {"duplicate key: the first is rewritten", "[Music]\r\nV = 30\r\nV = 40\r\n", "V", 50,
         kBom + "\r\n[Music]\r\nV = 50\r\nV = 40\r\n"},
        {"empty file stays without mark", "", "V", 5, "[Music]\r\nV = 5\r\n"},
        {"Latin-1 converted to UTF-8", "[Music]\r\nname = caf\xE9\r\n", "A", 1,
         kBom + "\r\n[Music]\r\nname = caf\xC3\xA9\r\nA = 1\r\n"},
        {"UTF-8 without the mark stays as it is", "; caf\xC3\xA9 \xE2\x82\xAC\r\n[Music]\r\nA = 1\r\n", "A", 0,
         kBom + "\r\n; caf\xC3\xA9 \xE2\x82\xAC\r\n[Music]\r\nA = 0\r\n"},
        {"negative value", kDefaultFile, "V", -5, kBom + "\r\n[Music]\r\nA = 1\r\nV = -5\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        WriteSetting(c.key, c.value);
        EXPECT_EQ(ReadFile(File()), c.after);
    }
}

// The dialog shows A and V; one of them changes. A file that is gone by
// then gets both, so that the other does not read as its default; a file
// that is there keeps what it holds for the other (another program may have
// changed it).
TEST_F(SettingsFolderTest, FileThatDisappearedIsCreatedWithBothValuesShown)
{
    struct Case {
        const char* name;
        const char* before; // nullptr: no file
        const char* key;
        std::string after;
    } cases[] = {
        {"gone, A changed", nullptr, "A", kBom + "\r\n[Music]\r\nA = 0\r\nV = 30\r\n"},
        {"gone, V changed", nullptr, "V", kBom + "\r\n[Music]\r\nA = 0\r\nV = 30\r\n"},
        {"there, A changed", "[Music]\r\nV = 70\r\n", "A", kBom + "\r\n[Music]\r\nV = 70\r\nA = 0\r\n"},
        {"there, V changed", "[Music]\r\nA = 1\r\n", "V", kBom + "\r\n[Music]\r\nA = 1\r\nV = 30\r\n"},
    };
    ::mkdir(Folder().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(File().c_str());
        if (c.before) WriteFile(File(), kBom + "\r\n" + c.before);
        settings::MusicSettings shown;
        shown.playMusic = 0;
        shown.musicVolume = 30;
        EXPECT_TRUE(settings::WriteMusicSetting(File(), c.key, shown));
        EXPECT_EQ(ReadFile(File()), c.after);
    }
}

TEST_F(SettingsFolderTest, ReadOnlyFileIsReadButNeverWritten)
{
    Put(kBom + "\r\n[Music]\r\nA = 0\r\nV = 20\r\n");
    ::chmod(File().c_str(), 0444);
    auto settings = Load();
    EXPECT_EQ(settings.playMusic, 0);
    EXPECT_EQ(settings.musicVolume, 20);
    testing::internal::CaptureStderr();
    WriteSetting("V", 99);
    WriteSetting("V", 98);
    EXPECT_EQ(ReadFile(File()), kBom + "\r\n[Music]\r\nA = 0\r\nV = 20\r\n");
    // Reported, once for a slider's many steps.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "hollyvane-christmas: cannot save settings file " + File() + ": the file is read-only\n");
}

TEST_F(SettingsFolderTest, SettingsPathThatIsADirectory)
{
    ::mkdir(Folder().c_str(), 0755);
    ::mkdir(File().c_str(), 0755);
    ::mkdir((File() + "/keep").c_str(), 0755);
    settings::EnsureSettingsFile();
    auto settings = Load();
    EXPECT_EQ(settings.playMusic, 0);
    EXPECT_EQ(settings.musicVolume, 0);
    // A later write must not replace the directory or anything in it.
    WriteSetting("A", 1);
    struct stat st {};
    ASSERT_EQ(::stat((File() + "/keep").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SettingsFolderTest, ConfigurationFolderIsCreatedWithItsParents)
{
    struct Case {
        const char* name;
        std::string configHome;
        bool created;
    } cases[] = {
        {"missing parents", dir.path() + "/new/config/home", true},
        {"under a regular file", dir.path() + "/plain-file/config", false},
    };
    WriteFile(dir.path() + "/plain-file", "not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("XDG_CONFIG_HOME", c.configHome.c_str(), 1);
        settings::EnsureSettingsFile();
        auto settings = Load();
        const std::string file = c.configHome + "/Hollyvane Christmas 2019/Settings.pref";
        EXPECT_EQ(ReadFile(file), c.created ? kDefaultFile : "");
        EXPECT_EQ(settings.playMusic, c.created ? 1 : 0);
        EXPECT_EQ(settings.musicVolume, c.created ? 50 : 0);
    }
}

// Each user's settings folder is his alone, as his configuration folder
// is: anyone who can open a folder can lock it. A folder an earlier version
// made open to all is made private; a link is the user's own arrangement.
TEST_F(SettingsFolderTest, SettingsFolderIsPrivateToItsUser)
{
    struct Case {
        const char* name;
        mode_t before; // 0: no folder; with link, the mode of the folder it points to
        bool link;
        mode_t after; // of the folder itself, or of the link's target
    } cases[] = {
        {"made", 0, false, 0700},
        {"made 0755 before", 0755, false, 0700},
        {"open to its group", 0770, false, 0700},
        {"private already", 0700, false, 0700},
        {"a link to a folder open to all", 0755, true, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        UseConfigFolder(home.path());
        const std::string target = c.link ? home.path() + "/elsewhere" : Folder();
        if (c.before != 0) {
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        }
        if (c.link) {
            ASSERT_EQ(::symlink(target.c_str(), Folder().c_str()), 0);
        }
        settings::EnsureSettingsFile();
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(ReadFile(File()), kDefaultFile);
    }
}

// One rewrite per change: writing the value the file already holds leaves it alone.
TEST_F(SettingsFolderTest, SameValueAgainIsNotWrittenAgain)
{
    Put(kDefaultFile);
    WriteSetting("V", 51);
    struct stat first {};
    ASSERT_EQ(::stat(File().c_str(), &first), 0);
    WriteSetting("V", 51);
    struct stat second {};
    ASSERT_EQ(::stat(File().c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(ReadFile(File()), kBom + "\r\n[Music]\r\nA = 1\r\nV = 51\r\n");
}

TEST_F(SettingsFolderTest, FilesOverOneMebibyteAreNeitherReadNorWritten)
{
    // A rewrite adds the mark's line: 5 bytes.
    const std::string head = "[Music]\r\nA = 1\r\nV = 20\r\n; ";
    struct Case {
        std::size_t size;
        bool read;
        bool rewritten;
    } cases[] = {
        {kMaxPreferenceFileBytes - 5, true, true},
        {kMaxPreferenceFileBytes, true, false}, // the rewrite would be too large to read back
        {kMaxPreferenceFileBytes + 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes = head + std::string(c.size - head.size() - 2, 'x') + "\r\n";
        ASSERT_EQ(bytes.size(), c.size);
        Put(bytes);
        auto settings = Load();
        EXPECT_EQ(settings.playMusic, c.read ? 1 : 0);
        EXPECT_EQ(settings.musicVolume, c.read ? 20 : 0);
        OpenPreferences(File());
        PreferenceGroup("Music");
        WritePreferenceInt("V", 77);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ClosePreferences(), c.rewritten);
        EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), c.rewritten);
        const std::string after = ReadFile(File());
        if (c.rewritten) {
            EXPECT_EQ(after.size(), kMaxPreferenceFileBytes);
            EXPECT_EQ(after.substr(0, 30), kBom + "\r\n[Music]\r\nA = 1\r\nV = 77\r\n;");
        } else {
            EXPECT_EQ(after, bytes);
        }
    }
}

TEST_F(SettingsFolderTest, HugeFileIsRefusedWithoutReadingIt)
{
    // 200 MB, almost all of it a hole, behind a valid head.
    Put("[Music]\r\nA = 1\r\nV = 50\r\n");
    const off_t huge = 200LL * 1000 * 1000;
    ASSERT_EQ(::truncate(File().c_str(), huge), 0);
    struct stat before {};
    ASSERT_EQ(::stat(File().c_str(), &before), 0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;

    testing::internal::CaptureStderr();
    settings::EnsureSettingsFile();
    auto settings = Load();
    WriteSetting("V", 80);
    auto again = Load();
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(settings.playMusic, 0);
    EXPECT_EQ(settings.musicVolume, 0);
    EXPECT_EQ(again.musicVolume, 0);
    ::getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 32 * 1024) << "kilobytes more at the peak";
    struct stat after {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, huge);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Said once, however often the file was met.
    EXPECT_EQ(said, "hollyvane-christmas: settings file " + File() +
                        " ignored and left as it is: larger than 1048576 bytes\n" +
                        "hollyvane-christmas: cannot save settings file " + File() + ": larger than 1048576 bytes\n");
}

TEST_F(SettingsFolderTest, FifoInPlaceOfTheFileNeverBlocks)
{
    ::mkdir(Folder().c_str(), 0755);
    ASSERT_EQ(::mkfifo(File().c_str(), 0444), 0);
    // Blocking in open would end the test here instead of hanging it.
    ::alarm(30);
    settings::EnsureSettingsFile();
    auto settings = Load();
    WriteSetting("A", 0);
    ::alarm(0);
    EXPECT_EQ(settings.playMusic, 0);
    EXPECT_EQ(settings.musicVolume, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(File().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsFolderTest, SymbolicLinks)
{
    // A link to a file kept elsewhere: the target is updated and the link stays.
    const std::string dotfiles = dir.path() + "/dotfiles";
    ::mkdir(dotfiles.c_str(), 0755);
    ::mkdir(Folder().c_str(), 0755);
    WriteFile(dotfiles + "/hollyvane.pref", kDefaultFile);
    ASSERT_EQ(::symlink((dotfiles + "/hollyvane.pref").c_str(), File().c_str()), 0);
    settings::EnsureSettingsFile();
    EXPECT_EQ(Load().musicVolume, 50);
    WriteSetting("V", 60);
    struct stat st {};
    ASSERT_EQ(::lstat(File().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dotfiles + "/hollyvane.pref"), kBom + "\r\n[Music]\r\nA = 1\r\nV = 60\r\n");

    // A link to nothing: start-up creates no file where it points.
    ::unlink(File().c_str());
    ASSERT_EQ(::symlink((dotfiles + "/not-yet/hollyvane.pref").c_str(), File().c_str()), 0);
    ::mkdir((dotfiles + "/not-yet").c_str(), 0755);
    settings::EnsureSettingsFile();
    auto settings = Load();
    WriteSetting("A", 0);
    EXPECT_EQ(settings.playMusic, 0);
    EXPECT_FALSE(hv::test::FileExists(dotfiles + "/not-yet/hollyvane.pref"));
    ASSERT_EQ(::lstat(File().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Two dialogs at once: one's write is made from the file as it was when it
// opened, the other's lands in between. Both changes survive.
TEST_F(SettingsFolderTest, TwoProgramsChangingDifferentKeysBothSurvive)
{
    Put(kDefaultFile);
    int opened[2], go[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 'o';
        OpenPreferences(File());
        PreferenceGroup("Music");
        WritePreferenceInt("V", 80);
        if (::write(opened[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(3);
        ::_exit(ClosePreferences() ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(opened[0], &c, 1), 1);
    WriteSetting("A", 0);
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(File()), kBom + "\r\n[Music]\r\nA = 0\r\nV = 80\r\n");
    for (int fd : {opened[0], opened[1], go[0], go[1]}) ::close(fd);
}

// A tmpfs of 16 KiB that is unmounted when the object goes.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& where) : where_(where)
    {
        ::mkdir(where.c_str(), 0755);
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=16k") == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string where_;
    bool mounted_ = false;
    std::string error_;
};

TEST_F(SettingsFolderTest, FullDiskLeavesTheOldFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a 16 KiB tmpfs to fill it needs root; run as root for this case";
    const std::string disk = dir.path() + "/disk";
    SmallDisk small(disk);
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.error();
    UseConfigFolder(disk);

    // 4,021 bytes of LF lines whose rewrite as CR LF lines, with the mark
    // and "V = 10", needs 4,129: more than the one free page.
    std::string old;
    for (int i = 0; i < 98; ++i) old += "; a line of notes about the settings.\n";
    old += "; " + std::string(4021 - 20 - old.size() - 3, '-') + "\n";
    old += "[Music]\nA = 0\nV = 9\n";
    ASSERT_EQ(old.size(), 4021u);
    PrefDocument rewritten = ParsePreferences(old);
    rewritten.entries.back().value = "10";
    ASSERT_EQ(FormatPreferences(rewritten).size(), 4129u);
    Put(old);
    WriteFile(disk + "/filler", std::string(8192, 'f'));

    OpenPreferences(File());
    PreferenceGroup("Music");
    WritePreferenceInt("V", 10);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ClosePreferences());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;

    EXPECT_EQ(ReadFile(File()), old);
    auto settings = Load();
    EXPECT_EQ(settings.playMusic, 0); // the next start stays silent
    EXPECT_EQ(settings.musicVolume, 9);
    EXPECT_FALSE(hv::test::FileExists(Folder() + "/.Settings.pref.new"));

    // With room again the same change goes through.
    ::unlink((disk + "/filler").c_str());
    WriteSetting("V", 10);
    EXPECT_EQ(ReadFile(File()), FormatPreferences(rewritten));
}

TEST(UserConfigFolder, FromTheEnvironmentOrThePasswordDatabase)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string home = std::string(entry->pw_dir) + (std::string(entry->pw_dir) == "/" ? "" : "/");
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home; // nullptr: unset
        std::string folder;
    } cases[] = {
        {"/x/config//", "/h", "/x/config/"},   {"relative/config", "/h/", "/h/.config/"}, {"", "/", "/.config/"},
        {nullptr, nullptr, home + ".config/"}, {"", "relative", home + ".config/"},
    };
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string xdgBefore = savedXdg ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    const std::string homeBefore = savedHome ? savedHome : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(UserConfigFolder(), c.folder);
    }
    savedXdg ? ::setenv("XDG_CONFIG_HOME", xdgBefore.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", homeBefore.c_str(), 1) : ::unsetenv("HOME");
}

TEST(UserConfigFolder, NoHomeAnywhereMeansNoSettingsFile)
{
    // A user the password database does not know, with neither variable set.
    constexpr uid_t kStranger = 54321;
    if (::geteuid() != 0) GTEST_SKIP() << "taking a user id the password database does not know needs root";
    if (::getpwuid(kStranger) != nullptr) GTEST_SKIP() << "user id " << kStranger << " exists here";
    TempDir cwd;
    ::chmod(cwd.path().c_str(), 0777); // so that a relative folder could be made, were it tried
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("HOME");
        if (::chdir(cwd.path().c_str()) != 0 || ::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) ::_exit(3);
        if (::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(5);
        if (!UserConfigFolder().empty()) ::_exit(4);
        settings::EnsureSettingsFile();
        const settings::MusicSettings music = settings::LoadMusicSettings();
        ::_exit(music.playMusic == 0 && music.musicVolume == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    EXPECT_NE(::stat((cwd.path() + "/Hollyvane Christmas 2019").c_str(), &st), 0)
        << "a folder was made in the current folder";
}

TEST(PrefParse, LinesAndEntries)
{
    PrefDocument doc = ParsePreferences("  ;c\r\n[G 1] x\n\tk \t= v  \r\r\nonly\n");
    ASSERT_EQ(doc.entries.size(), 4u);
    EXPECT_EQ(doc.entries[0].kind, PrefLine::Comment);
    EXPECT_EQ(doc.entries[0].name, "c");
    EXPECT_EQ(doc.entries[1].kind, PrefLine::Group);
    EXPECT_EQ(doc.entries[1].name, "G 1");
    EXPECT_EQ(doc.entries[2].name, "k");
    EXPECT_EQ(doc.entries[2].value, "v  ");
    EXPECT_EQ(doc.entries[3].name, "only");
    EXPECT_EQ(doc.entries[3].value, "");
}

TEST(PrefParse, EncodingOfAFileWithoutTheMark)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text; // the comment's text as read
    } cases[] = {
        {"ASCII", "; plain", "plain"},
        {"UTF-8", "; caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x84", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x84"},
        {"Latin-1", "; caf\xE9", "caf\xC3\xA9"},
        {"UTF-8 and one Latin-1 byte: all Latin-1", "; \xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
        {"overlong form", "; \xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "; \xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"past U+10FFFF", "; \xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"cut short at the end", "; \xE2\x82", "\xC3\xA2\xC2\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefDocument doc = ParsePreferences(c.bytes);
        ASSERT_EQ(doc.entries.size(), 1u);
        EXPECT_EQ(doc.entries[0].name, c.text);
    }
}

TEST(PrefParse, NamesCompareOnlyAsciiLettersWithoutCase)
{
    EXPECT_TRUE(SamePrefName("music", "MUSIC"));
    EXPECT_FALSE(SamePrefName("\xC3\xA9", "\xC3\x89")); // é and É differ
    EXPECT_FALSE(SamePrefName("A", "A "));
}

} // namespace
