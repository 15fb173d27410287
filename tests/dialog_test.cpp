// The settings dialog: its gadget layout, its flow against a scripted gadget facility, the event queue and the logo's resampling.
#include "dialog/dialog.h"

#include "assets/catalogue.h"
#include "helpers/fake_gadgets.h"
#include "helpers/xvfb.h"
#include "platform/gadgets.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using dialog::GadgetKind;
using dialog::GadgetPlacement;
using hv::test::CallLog;
using hv::test::FakeGadgets;
using hv::test::ReadFile;
using hv::test::SettingsBytes;
using hv::test::TempDir;
using hv::test::WriteFile;

namespace {

// ---------------------------------------------------------------- layout

std::vector<GadgetPlacement> ExpectedLayout(int logoX, int logo)
{
    return {
        {0, GadgetKind::Image, logoX, 20, logo, logo, "", false},
        {1, GadgetKind::Text, 0, 158, 250, 20, "v1.5.0", true},
        {2, GadgetKind::Text, 0, 178, 250, 20, "Created by: Marrowby", true},
        {3, GadgetKind::Text, 0, 198, 250, 20, HV_MAKER_WEB_ADDRESS, true},
        {4, GadgetKind::Text, 0, 218, 250, 20, "\xC2\xA9 2019", true},
        {5, GadgetKind::Button, 50, 243, 150, 25, "Paypal Donation", true},
        {6, GadgetKind::Frame, 10, 283, 230, 80, "Music Settings", false},
        {7, GadgetKind::CheckBox, 20, 303, 100, 20, "Play Music", false},
        {8, GadgetKind::Text, 20, 333, 45, 20, "Volume:", false},
        {9, GadgetKind::TrackBar, 70, 333, 130, 20, "", false},
        {10, GadgetKind::Text, 210, 333, 25, 20, "", false},
        {11, GadgetKind::Text, 0, 0, 250, 20, "", true},
    };
}

void ExpectSameLayout(const std::vector<GadgetPlacement>& actual, const std::vector<GadgetPlacement>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("gadget " + std::to_string(expected[i].gadget));
        EXPECT_EQ(actual[i].gadget, expected[i].gadget);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].w, expected[i].w);
        EXPECT_EQ(actual[i].h, expected[i].h);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].option, expected[i].option);
    }
}

TEST(SettingsDialogLayout, TableAtEachDpi)
{
    struct Case {
        double dpiFactor;
        int logo;  // pixels, after the resize
        int logoX; // logical units
    } cases[] = {
        {1.0, 128, 61}, {1.5, 192, 61}, {1.25, 160, 61}, {2.0, 256, 61}, {1.0, 0, 125}, // the logo could not be decoded
        {1.5, 0, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dpi factor " + std::to_string(c.dpiFactor) + ", logo " + std::to_string(c.logo));
        ExpectSameLayout(dialog::SettingsDialogLayout(c.dpiFactor, 250, c.logo, c.logo),
                         ExpectedLayout(c.logoX, c.logo));
    }
}

TEST(SettingsDialogLayout, LogoCentredInPixels)
{
    // At 96 DPI the logo sits at (61, 20) pixels; at 144 DPI the 192-pixel logo
    // starts at pixel round(61 x 1.5) = 92 in a 375-pixel client area, centred to the pixel.
    struct Case {
        double dpiFactor;
        int logoX, logoY; // pixels
    } cases[] = {{1.0, 61, 20}, {1.5, 92, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpiFactor);
        const int logo = static_cast<int>(std::nearbyint(128 * c.dpiFactor));
        const GadgetPlacement image = dialog::SettingsDialogLayout(c.dpiFactor, 250, logo, logo).front();
        const int x = platform::LogicalToPixels(image.x, c.dpiFactor);
        EXPECT_EQ(x, c.logoX);
        EXPECT_EQ(platform::LogicalToPixels(image.y, c.dpiFactor), c.logoY);
        const double clientPixels = platform::LogicalToPixels(250, c.dpiFactor);
        EXPECT_LE(std::abs((x + logo / 2.0) - clientPixels / 2.0), 1.0);
    }
}

TEST(SettingsDialogLayout, LogicalUnitsToPixelsRoundHalvesToEven)
{
    struct Case {
        int logical;
        double dpiFactor;
        int pixels;
    } cases[] = {
        {250, 1.0, 250}, {373, 1.0, 373}, {250, 1.5, 375}, {373, 1.5, 560}, // 559.5
        {243, 1.5, 364},                                                    // 364.5
        {333, 1.5, 500},                                                    // 499.5
        {25, 1.5, 38},                                                      // 37.5
        {10, 1.25, 12},                                                     // 12.5
        {30, 1.25, 38},                                                     // 37.5
        {0, 2.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.logical) + " at " + std::to_string(c.dpiFactor));
        EXPECT_EQ(platform::LogicalToPixels(c.logical, c.dpiFactor), c.pixels);
    }
}

// ---------------------------------------------------------------- event queue

TEST(WindowEventQueue, EqualEventAtTheEndIsNotQueuedAgain)
{
    using platform::WindowEvent;
    struct Pushed {
        WindowEvent kind;
        int gadget;
    };
    struct Case {
        const char* name;
        std::vector<Pushed> pushed;
        std::vector<Pushed> handedOut;
    } cases[] = {
        {"a run of slider steps",
         {{WindowEvent::Gadget, 9}, {WindowEvent::Gadget, 9}, {WindowEvent::Gadget, 9}},
         {{WindowEvent::Gadget, 9}}},
        {"different gadgets alternate",
         {{WindowEvent::Gadget, 9}, {WindowEvent::Gadget, 7}, {WindowEvent::Gadget, 9}},
         {{WindowEvent::Gadget, 9}, {WindowEvent::Gadget, 7}, {WindowEvent::Gadget, 9}}},
        {"two close requests",
         {{WindowEvent::CloseWindow, 0}, {WindowEvent::CloseWindow, 0}},
         {{WindowEvent::CloseWindow, 0}}},
        {"close after a gadget",
         {{WindowEvent::Gadget, 5}, {WindowEvent::CloseWindow, 0}},
         {{WindowEvent::Gadget, 5}, {WindowEvent::CloseWindow, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::WindowEventQueue queue;
        for (const Pushed& p : c.pushed) {
            queue.Push(p.kind, p.gadget);
        }
        for (const Pushed& p : c.handedOut) {
            ASSERT_FALSE(queue.Empty());
            const auto entry = queue.Pop();
            EXPECT_EQ(entry.kind, p.kind);
            EXPECT_EQ(entry.gadget, p.gadget);
        }
        EXPECT_TRUE(queue.Empty());
    }
}

TEST(WindowEventQueue, EventHandedOutMayArriveAgain)
{
    // Only an event still waiting is compared: once taken, the same event queues anew.
    platform::WindowEventQueue queue;
    queue.Push(platform::WindowEvent::Gadget, 7);
    queue.Pop();
    queue.Push(platform::WindowEvent::Gadget, 7);
    ASSERT_FALSE(queue.Empty());
    EXPECT_EQ(queue.Pop().gadget, 7);
}

// ---------------------------------------------------------------- the dialog's flow

class DialogFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            savedConfigHome_ = old;
            hadConfigHome_ = true;
        }
        ::setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1);
        folder_ = temp_.path() + "/Hollyvane Christmas 2019";
        ::mkdir(folder_.c_str(), 0755);
        file_ = folder_ + "/Settings.pref";
    }

    void TearDown() override
    {
        if (hadConfigHome_) {
            ::setenv("XDG_CONFIG_HOME", savedConfigHome_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    void Settings(const std::string& body) { WriteFile(file_, SettingsBytes(body)); }
    std::string File() const { return ReadFile(file_); }
    const FakeGadgets::Gadget& G(int number) { return fake.gadgets[number]; }

    // The dialog on the settings file of the test, with gadgets as the runtime's gadget facility.
    void RunWith(FakeGadgets& gadgets)
    {
        platform::Runtime rt;
        rt.gadgets = &gadgets;
        dialog::RunSettingsDialog(rt, dialog::DialogSettings{dpiFactor, file_});
    }

    void Run()
    {
        RunWith(fake);
        EXPECT_FALSE(fake.scriptRanOut) << "the dialog went on waiting after the script";
    }

    CallLog log;
    FakeGadgets fake{log};
    double dpiFactor = 1.0;
    std::string folder_;
    std::string file_;

private:
    TempDir temp_;
    std::string savedConfigHome_;
    bool hadConfigHome_ = false;
};

TEST_F(DialogFlow, BuildsTheWindowAndLeavesAnUntouchedFileAsItWas)
{
    // A file in a form the program would never write: no mark, LF lines,
    // blanks, a comment. Closing at once must not rewrite it.
    const std::string odd = "; kept as it is\n\n[Music]\n  a=1   \nV\t=  42\n";
    WriteFile(file_, odd);
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();

    EXPECT_EQ(File(), odd);
    EXPECT_EQ(log.Only({"OpenWindow"}),
              std::vector<std::string>{"OpenWindow 1 0 0 250 373 Hollyvane Christmas " +
                                       std::to_string(platform::kWindowSystemMenu | platform::kWindowScreenCentered)});
    EXPECT_EQ(fake.creationOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(log.Only({"LoadImage", "ResizeImage"}),
              (std::vector<std::string>{"LoadImage 1", "ResizeImage 1 128 128"}));
    EXPECT_EQ(G(0).kind, "image");
    EXPECT_EQ(G(0).x, 61);
    EXPECT_EQ(G(0).y, 20);
    EXPECT_EQ(G(0).w, 128);
    EXPECT_EQ(G(0).image, 0x1001u); // the logo's handle
    EXPECT_EQ(G(3).text, HV_MAKER_WEB_ADDRESS);
    EXPECT_EQ(G(7).state, 1);
    EXPECT_EQ(G(9).state, 42);
    EXPECT_EQ(G(10).text, "42");
    // The logo is released only once the window has been closed.
    const int closed = log.Find("Event close");
    ASSERT_GE(closed, 0);
    EXPECT_GT(log.Find("FreeImage 1", static_cast<std::size_t>(closed)), closed);
    EXPECT_EQ(fake.waits, 1);
}

TEST_F(DialogFlow, LogoLoadedFromTheEmbeddedImage)
{
    Settings("[Music]\nA = 1\nV = 50");
    fake.Then([](FakeGadgets& f) {
        EXPECT_EQ(f.images.at(1).source, assets::LogoImage().start);
        f.UserCloses();
    });
    Run();
    EXPECT_TRUE(fake.images.empty());
}

TEST_F(DialogFlow, LogoAt144Dpi)
{
    Settings("[Music]\nA = 1\nV = 50");
    dpiFactor = 1.5;
    fake.dpiFactor = 1.5;
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();
    EXPECT_EQ(log.Find("ResizeImage 1 192 192"), 2);
    EXPECT_EQ(G(0).x, 61);
    EXPECT_EQ(G(0).w, 192);
    EXPECT_EQ(G(0).h, 192);
    EXPECT_EQ(G(5).x, 50); // logical units, whatever the DPI
}

TEST_F(DialogFlow, LogoThatCannotBeDecoded)
{
    Settings("[Music]\nA = 1\nV = 50");
    fake.decodedLogoSize = 0;
    fake.Then([](FakeGadgets& f) { f.UserToggles(7); });
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();
    EXPECT_EQ(G(0).x, 125);
    EXPECT_EQ(G(0).w, 0);
    EXPECT_EQ(G(0).image, 0u);
    EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 0\nV = 50"));
}

// The check box is ticked only for "A" = 1 (or no "A"); the slider and its
// label show "V" held within 0 to 100 (100 without one). Opening the dialog
// writes nothing.
TEST_F(DialogFlow, GadgetsStartFromTheSettingsFile)
{
    struct Case {
        const char* body;
        int checked;
        int position;
    } cases[] = {
        {"[Music]\nA = 1\nV = 50", 1, 50},
        {"[Music]\nA = 0\nV = 50", 0, 50},
        {"[Music]\nA = 2\nV = 50", 0, 50},
        {"[Music]\nA = -1\nV = 50", 0, 50},
        {"[Music]\nV = 50", 1, 50},
        {"[Music]\nA = yes\nV = 50", 0, 50},
        // The values come from the first group, whatever its name.
        {"[Other]\nA = 0\n[Music]\nA = 1", 0, 100},
        {"[Music]\nA = 1\nV = 0", 1, 0},
        {"[Music]\nA = 1\nV = 100", 1, 100},
        {"[Music]\nA = 1", 1, 100},
        {"[Music]\nA = 1\nV = 150", 1, 100},
        {"[Music]\nA = 1\nV = -5", 1, 0},
        {"[Music]\nA = 1\nV = 75%", 1, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Settings(c.body);
        CallLog caseLog;
        FakeGadgets caseFake(caseLog);
        caseFake.Then([](FakeGadgets& f) { f.UserCloses(); });
        RunWith(caseFake);
        EXPECT_EQ(caseFake.gadgets[7].state, c.checked);
        EXPECT_EQ(caseFake.gadgets[9].state, c.position);
        EXPECT_EQ(caseFake.gadgets[10].text, std::to_string(c.position));
        EXPECT_EQ(File(), SettingsBytes(c.body)); // kept until a gadget changes
    }
}

TEST_F(DialogFlow, OutOfRangeVolumeIsRewrittenOnlyWhenTheSliderMoves)
{
    Settings("[Music]\nA = 1\nV = 150");
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 1\nV = 150"));
        f.UserToggles(7); // the check box writes only "A"
    });
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 0\nV = 150"));
        f.UserSlides(9, 99);
    });
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();
    EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 0\nV = 99"));
    EXPECT_EQ(G(10).text, "99");
}

TEST_F(DialogFlow, TogglingTwiceWritesTwice)
{
    Settings("[Music]\nA = 1\nV = 50");
    fake.Then([](FakeGadgets& f) { f.UserToggles(7); });
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 0\nV = 50"));
        f.UserToggles(7);
    });
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 1\nV = 50"));
        f.UserCloses();
    });
    Run();
    EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 1\nV = 50"));
    EXPECT_EQ(log.Count("Event gadget 7"), 2);
}

TEST_F(DialogFlow, DragWritesTheFinalPositionAndShowsIt)
{
    // Thirty steps and the end of the drag arrive while the dialog is busy;
    // the runtime keeps one event of them, and that one writes the final position.
    Settings("[Music]\nA = 1\nV = 50");
    fake.Then([](FakeGadgets& f) { f.UserSlides(9, 80); });
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 1\nV = 80"));
        f.UserSlides(9, 79); // one arrow-key step
    });
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();
    EXPECT_EQ(log.Count("Event gadget 9"), 2);
    EXPECT_EQ(log.Only({"SetGadgetText"}), (std::vector<std::string>{"SetGadgetText 10 80", "SetGadgetText 10 79"}));
    EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 1\nV = 79"));
}

TEST_F(DialogFlow, WritesGoToTheMusicGroup)
{
    Settings("[Other]\nX = 1\n[Music]\nA = 1\nV = 50\n; note");
    fake.Then([](FakeGadgets& f) {
        f.UserToggles(7);
        f.UserSlides(9, 52);
    });
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();
    EXPECT_EQ(File(), SettingsBytes("[Other]\nX = 1\n[Music]\nA = 0\nV = 52\n; note"));
}

// Deleted while the dialog shows volume 30: one click on "Play Music"
// brings the file back with both values shown, never the volume's default.
TEST_F(DialogFlow, FileMissingAtAWriteIsCreatedWithBothValuesShown)
{
    Settings("[Music]\nA = 1\nV = 30");
    fake.Then([this](FakeGadgets& f) {
        ::unlink(file_.c_str());
        f.UserToggles(7);
    });
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();
    EXPECT_EQ(File(), "\xEF\xBB\xBF\r\n[Music]\r\nA = 0\r\nV = 30\r\n");
}

TEST_F(DialogFlow, UnreadableSettingsShowNoWindow)
{
    // The settings path is a folder: the file cannot be opened.
    ::mkdir(file_.c_str(), 0755);
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    ::testing::internal::CaptureStderr();
    RunWith(fake);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "hollyvane-christmas: cannot read settings file " + file_ + ": not a regular file\n");
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(fake.waits, 0);
}

TEST_F(DialogFlow, WindowThatCannotOpenEndsTheDialog)
{
    Settings("[Music]\nA = 1\nV = 50");
    fake.windowOpens = false;
    ::testing::internal::CaptureStderr();
    RunWith(fake);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "hollyvane-christmas: the settings dialog's window: could not be opened\n");
    EXPECT_EQ(log.calls.size(), 1u); // the open, and nothing after it
    EXPECT_TRUE(fake.gadgets.empty());
    EXPECT_EQ(fake.waits, 0);
    EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 1\nV = 50"));
}

TEST_F(DialogFlow, DonationButtonOpensThePageAndOtherEventsDoNothing)
{
    Settings("[Music]\nA = 0\nV = 30");
    fake.Then([](FakeGadgets& f) {
        f.UserClicks(5);
        f.UserClicks(8); // a label
        f.UserDoesSomethingElse();
        f.UserClicks(0); // the logo
    });
    fake.Then([](FakeGadgets& f) { f.UserCloses(); });
    Run();
    EXPECT_EQ(fake.openedUrls, std::vector<std::string>{HV_DONATION_PAGE_URL});
    EXPECT_EQ(fake.waits, 5);
    EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 0\nV = 30"));
}

TEST_F(DialogFlow, ChangeThatCannotBeSavedGoesBackToTheFileAndSaysWhy)
{
    // What stands in the way of the next write, set up between two of the user's steps.
    enum class Fault {
        None,
        ReadOnlyFile,        // nobody may write the file: refused even to a privileged user
        ChangedThenReadOnly, // another program wrote the file, then made it read-only
        FolderIsAFile,       // the folder gone and a file in its place: nothing can be read back
    };
    struct Case {
        const char* name;
        Fault fault;
        bool slide;      // the user moves the slider to 80; else toggles the check box
        int box, slider; // what the controls show after the write
        const char* label;
        const char* line; // the line above the logo
        const char* file; // the file's body afterwards, or nullptr when it is gone
    } cases[] = {
        {"saved box", Fault::None, false, 0, 50, "50", "", "[Music]\nA = 0\nV = 50"},
        {"saved slider", Fault::None, true, 1, 80, "80", "", "[Music]\nA = 1\nV = 80"},
        {"box, read-only file", Fault::ReadOnlyFile, false, 1, 50, "50", "Not saved: the file is read-only",
         "[Music]\nA = 1\nV = 50"},
        {"slider, read-only file", Fault::ReadOnlyFile, true, 1, 50, "50", "Not saved: the file is read-only",
         "[Music]\nA = 1\nV = 50"},
        {"slider, the file changed by another program", Fault::ChangedThenReadOnly, true, 0, 30, "30",
         "Not saved: the file is read-only", "[Music]\nA = 0\nV = 30"},
        {"box, no folder any more", Fault::FolderIsAFile, false, 1, 50, "50", "Not saved: not a directory", nullptr},
        {"slider, no folder any more", Fault::FolderIsAFile, true, 1, 50, "50", "Not saved: not a directory", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(file_.c_str(), 0644);
        ::unlink(folder_.c_str());
        ::mkdir(folder_.c_str(), 0755);
        Settings("[Music]\nA = 1\nV = 50");
        CallLog caseLog;
        FakeGadgets caseFake(caseLog);
        caseFake.Then([&](FakeGadgets& f) {
            switch (c.fault) {
            case Fault::None:
                break;
            case Fault::ChangedThenReadOnly:
                Settings("[Music]\nA = 0\nV = 30");
                [[fallthrough]];
            case Fault::ReadOnlyFile:
                ::chmod(file_.c_str(), 0444);
                break;
            case Fault::FolderIsAFile:
                ::unlink(file_.c_str());
                ::rmdir(folder_.c_str());
                WriteFile(folder_, "not a folder");
                break;
            }
            if (c.slide) {
                f.UserSlides(9, 80);
            } else {
                f.UserToggles(7);
            }
        });
        caseFake.Then([&](FakeGadgets& f) {
            EXPECT_EQ(f.gadgets[7].state, c.box);
            EXPECT_EQ(f.gadgets[9].state, c.slider);
            EXPECT_EQ(f.gadgets[10].text, c.label);
            EXPECT_EQ(f.gadgets[11].text, c.line);
            f.UserCloses();
        });
        ::testing::internal::CaptureStderr();
        RunWith(caseFake);
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(caseFake.scriptRanOut);
        if (c.file) {
            EXPECT_EQ(File(), SettingsBytes(c.file));
        } else {
            EXPECT_FALSE(hv::test::FileExists(file_));
        }
    }
    ::unlink(folder_.c_str());
    ::mkdir(folder_.c_str(), 0755);
}

TEST_F(DialogFlow, SavedChangeClearsTheLine)
{
    Settings("[Music]\nA = 1\nV = 50");
    fake.Then([this](FakeGadgets& f) {
        ::chmod(file_.c_str(), 0444);
        f.UserToggles(7);
    });
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(G(11).text, "Not saved: the file is read-only");
        EXPECT_EQ(G(7).state, 1);
        ::chmod(file_.c_str(), 0644);
        f.UserSlides(9, 50); // the end of a drag that was refused: nothing to save
    });
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(G(11).text, "Not saved: the file is read-only");
        f.UserToggles(7);
    });
    fake.Then([this](FakeGadgets& f) {
        EXPECT_EQ(G(11).text, "");
        EXPECT_EQ(G(7).state, 0);
        f.UserCloses();
    });
    ::testing::internal::CaptureStderr();
    Run();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(File(), SettingsBytes("[Music]\nA = 0\nV = 50"));
}

// ---------------------------------------------------------------- the logo's resampling

// An opaque red square in the middle of a transparent black field.
platform::ImagePixels RedSquare(int size, int inset)
{
    platform::ImagePixels image;
    image.width = image.height = size;
    image.bgra.assign(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = inset; y < size - inset; ++y) {
        for (int x = inset; x < size - inset; ++x) {
            std::uint8_t* p = &image.bgra[(static_cast<std::size_t>(y) * size + x) * 4];
            p[2] = 255;
            p[3] = 255;
        }
    }
    return image;
}

TEST(ResizePixels, EdgesKeepTheirColour)
{
    // Averaging straight colour would darken the red where it meets the
    // transparent black; averaging premultiplied colour keeps it pure red.
    struct Case {
        int from, inset, to;
    } cases[] = {{512, 101, 128}, {512, 101, 192}, {512, 101, 160}, {16, 5, 40}, {7, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const platform::ImagePixels out = platform::ResizePixels(RedSquare(c.from, c.inset), c.to, c.to);
        ASSERT_EQ(out.width, c.to);
        ASSERT_EQ(out.height, c.to);
        ASSERT_EQ(out.bgra.size(), static_cast<std::size_t>(c.to) * c.to * 4);
        int partial = 0;
        for (std::size_t p = 0; p < out.bgra.size(); p += 4) {
            if (out.bgra[p + 3] == 0) {
                continue;
            }
            partial += out.bgra[p + 3] < 255;
            ASSERT_EQ(out.bgra[p + 2], 255) << "pixel " << p / 4;
            ASSERT_EQ(out.bgra[p + 1], 0);
            ASSERT_EQ(out.bgra[p + 0], 0);
        }
        if (c.to < c.from && c.from % c.to != 0) {
            EXPECT_GT(partial, 0); // edges are smoothed, not cut
        }
    }
}

TEST(ResizePixels, AreaAverageKeepsCoverage)
{
    // Halving a 2 x 2 checker of opaque white and transparent pixels gives one
    // half-transparent white pixel; a solid image stays solid at any size.
    platform::ImagePixels checker;
    checker.width = checker.height = 2;
    checker.bgra = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255};
    const platform::ImagePixels half = platform::ResizePixels(checker, 1, 1);
    EXPECT_EQ(half.bgra, (std::vector<std::uint8_t>{255, 255, 255, 128}));

    platform::ImagePixels solid;
    solid.width = 5;
    solid.height = 3;
    for (int i = 0; i < 15; ++i) {
        solid.bgra.insert(solid.bgra.end(), {10, 20, 30, 200});
    }
    for (const auto& size : {std::pair{2, 7}, std::pair{11, 1}, std::pair{5, 3}}) {
        const platform::ImagePixels out = platform::ResizePixels(solid, size.first, size.second);
        ASSERT_EQ(out.bgra.size(), static_cast<std::size_t>(size.first) * size.second * 4);
        for (std::size_t p = 0; p < out.bgra.size(); p += 4) {
            EXPECT_EQ(out.bgra[p], 10);
            EXPECT_EQ(out.bgra[p + 1], 20);
            EXPECT_EQ(out.bgra[p + 2], 30);
            EXPECT_EQ(out.bgra[p + 3], 200);
        }
    }
}

TEST(ResizePixels, NothingToResize)
{
    EXPECT_EQ(platform::ResizePixels(platform::ImagePixels{}, 4, 4).width, 0);
    EXPECT_EQ(platform::ResizePixels(RedSquare(4, 1), 0, 4).width, 0);
    platform::ImagePixels shortData = RedSquare(4, 1);
    shortData.bgra.resize(10);
    EXPECT_TRUE(platform::ResizePixels(shortData, 2, 2).bgra.empty());
}

} // namespace
