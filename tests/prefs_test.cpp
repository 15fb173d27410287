// The preference-file reader and writer, byte for byte, on real files.
#include "helpers/xvfb.h"
#include "platform/prefs.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
    std::string Folder() const { return dir.path() + "/Hollyvane Christmas 2019"; }
    std::string File() const { return Folder() + "/Settings.pref"; }
    void Put(const std::string& bytes)
    {
        ::mkdir(Folder().c_str(), 0755);
        WriteFile(File(), bytes);
    }
    settings::MusicSettings Load() { return settings::LoadMusicSettings(); }
    // What the dialog does for one change.
    void WriteSetting(const std::string& key, int value)
    {
        OpenPreferences(File());
        PreferenceGroup("Music");
        WritePreferenceInt(key, value);
        ClosePreferences();
    }
    TempDir dir;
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
        {"comment gets its space", ";note\r\n[Music]\r\nA = 1\r\n", "A", 0, kBom + "\r\n; note\r\n[Music]\r\nA = 0\r\n"},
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
        {"negative value", kDefaultFile, "V", -5, kBom + "\r\n[Music]\r\nA = 1\r\nV = -5\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        WriteSetting(c.key, c.value);
        EXPECT_EQ(ReadFile(File()), c.after);
    }
}

TEST_F(SettingsFolderTest, FileThatDisappearedIsCreatedWithTheOneKey)
{
    ::mkdir(Folder().c_str(), 0755);
    WriteSetting("A", 0);
    EXPECT_EQ(ReadFile(File()), kBom + "\r\n[Music]\r\nA = 0\r\n");
}

TEST_F(SettingsFolderTest, ReadOnlyFileIsReadButNeverWritten)
{
    Put(kBom + "\r\n[Music]\r\nA = 0\r\nV = 20\r\n");
    ::chmod(File().c_str(), 0444);
    auto settings = Load();
    EXPECT_EQ(settings.playMusic, 0);
    EXPECT_EQ(settings.musicVolume, 20);
    WriteSetting("V", 99);
    EXPECT_EQ(ReadFile(File()), kBom + "\r\n[Music]\r\nA = 0\r\nV = 20\r\n");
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

TEST_F(SettingsFolderTest, MissingFolderThatCannotBeCreated)
{
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/no/such/parent").c_str(), 1);
    settings::EnsureSettingsFile();
    auto settings = Load();
    EXPECT_EQ(settings.playMusic, 0);
    EXPECT_EQ(settings.musicVolume, 0);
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

TEST(PrefParse, NamesCompareOnlyAsciiLettersWithoutCase)
{
    EXPECT_TRUE(SamePrefName("music", "MUSIC"));
    EXPECT_FALSE(SamePrefName("\xC3\xA9", "\xC3\x89"));  // é and É differ
    EXPECT_FALSE(SamePrefName("A", "A "));
}

} // namespace
