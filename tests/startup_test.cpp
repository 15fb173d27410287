// Start-up: the text helpers of the mode switch, DpiFactor, calendar font sizes, and the program's exit on bad settings.
#include "app/startup.h"
#include "helpers/xvfb.h"
#include "platform/fonts.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/text.h"
#include "app/command_line.h"
#include "room/calendar.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using hv::test::Program;
using hv::test::ReadFile;
using hv::test::TempDir;
using hv::test::WriteFile;

namespace {

TEST(TextHelpers, ModeSwitchAndPreviewPieces)
{
    EXPECT_EQ(platform::ReplaceText("--s-", "-", "/"), "//s/");
    EXPECT_EQ(platform::LeftText("/s", 2), "/s");
    EXPECT_EQ(platform::LeftText("/", 2), "/");
    EXPECT_EQ(platform::LeftText("\xC3\x84\xC3\x96\xC3\x9C", 2), "\xC3\x84\xC3\x96");
    EXPECT_EQ(platform::LowerText("/S\xC3\x84\xCE\xA3"), "/s\xC3\xA4\xCF\x83"); // Ä and Σ lowered
    EXPECT_EQ(platform::RightText("12345", 3), "345");
    EXPECT_EQ(platform::RightText("7", 3), "7");
}

TEST(DpiFactor, Choice)
{
    EXPECT_DOUBLE_EQ(app::ChooseDpiFactor(110, 144, 1.0), 1.5); // the system call counts
    EXPECT_DOUBLE_EQ(app::ChooseDpiFactor(200, 120, 1.0), 1.25);
    EXPECT_DOUBLE_EQ(app::ChooseDpiFactor(100, 144, 1.25), 1.25); // older systems: the desktop factor
    EXPECT_DOUBLE_EQ(app::ChooseDpiFactor(200, 0, 1.5), 1.5);     // the call failed
    EXPECT_DOUBLE_EQ(app::ChooseDpiFactor(200, 0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(app::ChooseDpiFactor(100, 0, -1.0), 1.0);
}

// Where the hack draws and what it plays, from the host's options over a settings file with music on at 30.
TEST(HackSettings, FromTheHostsOptionsOverTheSettingsFile)
{
    using app::HackMode;
    using scene::HackWindow;
    const struct {
        const char* name;
        HackMode mode;
        std::uint64_t windowId;
        std::optional<bool> playMusic;
        std::optional<int> volume;
        HackWindow where;
        bool silent;
        int playMusicAfter, volumeAfter;
    } cases[] = {
        {"XScreenSaver's window", HackMode::RootWindow, 0x600008, {}, {}, HackWindow::Given, false, 1, 30},
        {"the root window", HackMode::RootWindow, 0, {}, {}, HackWindow::Root, false, 1, 30},
        {"a preview pane", HackMode::GivenWindow, 0x401CB9, {}, {}, HackWindow::Given, true, 1, 30},
        {"a preview pane with --music", HackMode::GivenWindow, 0x401CB9, true, {}, HackWindow::Given, false, 1, 30},
        {"a preview pane with --no-music", HackMode::GivenWindow, 0x401CB9, false, {}, HackWindow::Given, true, 0, 30},
        {"a preview pane with --music --volume 80", HackMode::GivenWindow, 0x401CB9, true, 80, HackWindow::Given, false,
         1, 80},
        {"a window of its own", HackMode::OwnWindow, 0, {}, {}, HackWindow::Own, false, 1, 30},
        {"--no-music", HackMode::RootWindow, 0x600008, false, {}, HackWindow::Given, false, 0, 30},
        {"--music --volume 100", HackMode::RootWindow, 0x600008, true, 100, HackWindow::Given, false, 1, 100},
        {"--volume 0", HackMode::OwnWindow, 0, {}, 0, HackWindow::Own, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::HackOptions options;
        options.mode = c.mode;
        options.windowId = c.windowId;
        options.playMusic = c.playMusic;
        options.musicVolume = c.volume;
        const scene::HackSettings hack = app::HackSettingsFor(options, {1, 30}, ":0.0");
        EXPECT_EQ(hack.where, c.where);
        if (c.where == HackWindow::Given) {
            EXPECT_EQ(hack.window, c.windowId);
        }
        EXPECT_EQ(hack.silent, c.silent);
        EXPECT_EQ(hack.music.playMusic, c.playMusicAfter);
        EXPECT_EQ(hack.music.musicVolume, c.volumeAfter);
        EXPECT_EQ(hack.display, ":0.0");
    }
}

TEST(CalendarFonts, SizesLoadedFromARealArialCompatibleFace)
{
    struct Case {
        int dpi;
        int month, day, weekday;
    } cases[] = {{96, 32, 48, 18}, {120, 26, 38, 14}, {144, 21, 32, 12}};
    std::string file = platform::FindFontFile("Arial", true);
    ASSERT_FALSE(file.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        double factor = c.dpi / 96.0;
        EXPECT_EQ(room::FontPoints(32, factor), c.month);
        EXPECT_EQ(room::FontPoints(48, factor), c.day);
        EXPECT_EQ(room::FontPoints(18, factor), c.weekday);

        platform::PrepareFonts(c.dpi);
        const int points[] = {c.month, c.day, c.weekday};
        for (int font = 0; font < 3; ++font) {
            ASSERT_TRUE(platform::LoadFont(font, "Arial", points[font], platform::kFontBold));
            TTF_Font* handle = platform::FontObject(font);
            ASSERT_NE(handle, nullptr);
            EXPECT_NE(std::string(TTF_FontFaceStyleName(handle)).find("Bold"), std::string::npos);
            // The em height is points x dpi / 72; Arial's ascent plus descent is about 1.15 em.
            const int em = points[font] * c.dpi / 72;
            EXPECT_NEAR(TTF_FontAscent(handle) - TTF_FontDescent(handle), em * 1.15, em * 0.06);
        }
        platform::ReleaseFonts();
    }
}

// The program itself, started with a settings folder of its own and no display.
class ProgramRun : public ::testing::Test {
protected:
    std::string Folder() const { return config.path() + "/Hollyvane Christmas 2019"; }
    std::string File() const { return Folder() + "/Settings.pref"; }
    int RunToEnd(const std::vector<std::string>& args)
    {
        Program program(args, {{"XDG_CONFIG_HOME", config.path()}, {"DISPLAY", ""}, {"HOME", config.path()}});
        int code = -1;
        EXPECT_TRUE(program.Wait(20s, code)) << "the program did not end";
        return code;
    }
    std::string Listing() const
    {
        std::string out;
        FILE* p = ::popen(("cd '" + config.path() + "' && find . -printf '%p %s\\n' | sort").c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        if (p) ::pclose(p);
        return out;
    }
    TempDir config;
};

TEST_F(ProgramRun, NoModeEndsAtOnceWithCodeZero)
{
    for (const char* arg : {"", "s", "/x", "/", "--s"}) {
        SCOPED_TRACE(arg);
        std::vector<std::string> args;
        if (*arg) args.push_back(arg);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(RunToEnd(args), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
    // Even a run that selects no mode makes sure the settings exist.
    EXPECT_EQ(ReadFile(File()).size(), 29u);
}

// Help and version are answered before anything starts: with no display, no
// session bus and an empty configuration folder, the text comes on standard
// output, the code is 0, and no file is made (no settings file, nothing of a
// session bus started on the program's behalf).
TEST_F(ProgramRun, HelpAndVersionAnswerBeforeAnythingStarts)
{
    const struct {
        const char* argument;
        std::string text;
    } cases[] = {
        {"--help", app::UsageText()},      {"-h", app::UsageText()},         {"-help", app::UsageText()},
        {"--version", app::VersionText()}, {"-version", app::VersionText()},
    };
    ASSERT_EQ(app::UsageText().rfind("Usage: hollyvane-christmas", 0), 0u);
    ASSERT_NE(app::VersionText().find(HV_VERSION), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME='" +
                                    config.path() + "' HOME='" + config.path() + "' '" HV_BINARY "' " + c.argument;
        FILE* p = ::popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = ::pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(out, c.text);
        const std::string listing = Listing();
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << "something was made:\n" << listing;
    }
}

TEST_F(ProgramRun, WhateverTheSettingsFileHoldsStartUpEnds)
{
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
    const std::pair<const char*, std::string> files[] = {
        {"binary junk", junk},
        {"huge file", std::string(64 << 20, '[')},
        {"very long line", "[Music]\r\nV = " + std::string(5 << 20, '9') + "\r\n"},
        {"no newline at all", std::string(1 << 20, 'A')},
        {"only separators", std::string(1 << 20, '\n')},
    };
    ::mkdir(Folder().c_str(), 0755);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteFile(File(), bytes);
        std::string before = Listing();
        EXPECT_EQ(RunToEnd({"/x"}), 0);
        EXPECT_EQ(RunToEnd({"/s"}), 0); // no display: the scene cannot open its screen
        EXPECT_EQ(Listing(), before) << "start-up wrote something";
        EXPECT_TRUE(ReadFile(File()) == bytes);
    }
}

} // namespace
