// The settings dialog of the real program under a virtual display (HV_NEEDS_DISPLAY): window, clicks, keys, drags, closing, the donation page.
#include "helpers/display_test.h"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Xlib last: its macros (None, Status) would clash with the names above.
#include "helpers/x11_windows.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr const char* kTitle = "Hollyvane Christmas";
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

int Px(int logical, double dpiFactor)
{
    return static_cast<int>(std::nearbyint(logical * dpiFactor));
}

// The dialog's window as the X server sees it.
struct DialogWindow {
    Window id = 0;
    int x = 0, y = 0; // client area's top-left on the screen
    int width = 0, height = 0;
};

// A virtual display of its own for each test (tests may run side by side), an Xlib
// connection to it, and a settings folder of its own.
class DialogOnDisplay : public ::testing::Test {
protected:
    explicit DialogOnDisplay(int dpi = 96) : display_(kScreenWidth, kScreenHeight, dpi), dpi_(dpi)
    {
        folder_ = config_.path() + "/Hollyvane Christmas 2019";
        file_ = folder_ + "/Settings.pref";
        ::mkdir(folder_.c_str(), 0755);
        // A stand-in for xdg-open that records its arguments, one per line.
        bin_ = config_.path() + "/bin";
        ::mkdir(bin_.c_str(), 0755);
        urlRecord_ = config_.path() + "/xdg-open.args";
        WriteFile(bin_ + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + urlRecord_ +
                                          ".part'\nmv '" + urlRecord_ + ".part' '" + urlRecord_ + "'\n");
        ::chmod((bin_ + "/xdg-open").c_str(), 0755);
    }

    void SetUp() override
    {
        ASSERT_TRUE(display_.ok());
        x_ = XOpenDisplay(display_.name().c_str());
        ASSERT_NE(x_, nullptr);
        SetDpi(dpi_);
    }

    void TearDown() override
    {
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }

    // The whole pipe runs with DISPLAY set, not just its first command.
    void SetDpi(int dpi) { display_.Run("sh -c \"echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -merge\""); }

    // The dialog, run as the given user id when it is 0 or more.
    std::unique_ptr<Program> Start(int user = -1)
    {
        const char* path = std::getenv("PATH");
        std::map<std::string, std::string> env{{"DISPLAY", display_.name()},
                                               {"XDG_CONFIG_HOME", config_.path()},
                                               {"NO_AT_BRIDGE", "1"},
                                               {"PATH", bin_ + ":" + (path ? path : "/usr/bin:/bin")}};
        if (user >= 0) env["HOME"] = config_.path();
        return std::make_unique<Program>(std::vector<std::string>{"/c"}, env, user);
    }

    // Waits for a top-level window titled like the dialog, mapped and drawn:
    // the volume label, the last gadget made, shows its number and nothing
    // in the window changes any more.
    bool FindDialog(DialogWindow& found, std::chrono::milliseconds timeout = 15s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end && !Lookup(found)) {
            std::this_thread::sleep_for(50ms);
        }
        std::vector<unsigned long> last;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            if (!Lookup(found)) {
                continue;
            }
            std::vector<unsigned long> now = Grab(found, 0, 0, found.width, found.height);
            const double f = found.width / 250.0; // the client area is 250 units wide
            const std::vector<unsigned long> label = Grab(found, Px(208, f), Px(331, f), Px(40, f), Px(24, f));
            const bool labelDrawn = !label.empty() && std::count(label.begin(), label.end(), label.front()) !=
                                                          static_cast<long>(label.size());
            if (labelDrawn && now == last) {
                return true;
            }
            last = std::move(now);
        }
        return false;
    }

    bool Lookup(DialogWindow& found)
    {
        Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, root, &root, &parent, &children, &count)) {
            return false;
        }
        bool ok = false;
        for (unsigned i = 0; i < count && !ok; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(x_, children[i], &name) && name != nullptr) {
                if (std::string(name) == kTitle && XGetWindowAttributes(x_, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    Window child;
                    found.id = children[i];
                    XTranslateCoordinates(x_, children[i], root, 0, 0, &found.x, &found.y, &child);
                    found.width = attributes.width;
                    found.height = attributes.height;
                    ok = true;
                }
                XFree(name);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return ok;
    }

    // Clicks at a point given in logical units of the client area.
    void Click(const DialogWindow& w, int x, int y, double dpiFactor = 1.0)
    {
        Xdo("mousemove " + std::to_string(w.x + Px(x, dpiFactor)) + " " + std::to_string(w.y + Px(y, dpiFactor)) +
            " click 1");
    }

    void Xdo(const std::string& arguments) { display_.Run("xdotool " + arguments); }

    void Close(const DialogWindow& w) { ASSERT_TRUE(hv::test::SendCloseRequest(x_, w.id)); }

    static void ExpectExitZero(Program& program)
    {
        int code = -1;
        ASSERT_TRUE(program.Wait(10s, code)) << "the program did not end";
        EXPECT_EQ(code, 0);
    }

    // Waits until the settings file holds the expected bytes.
    bool FileBecomes(const std::string& bytes, std::chrono::milliseconds timeout = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (ReadFile(file_) == bytes) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return ReadFile(file_) == bytes;
    }

    // The pixels of a rectangle of the client area, in pixels from its top-left corner.
    std::vector<unsigned long> Grab(const DialogWindow& w, int x, int y, int width, int height)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), w.x + x, w.y + y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return pixels;
        }
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                pixels.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    // The same, once the pixels have stopped changing.
    std::vector<unsigned long> Pixels(const DialogWindow& w, int x, int y, int width, int height)
    {
        std::vector<unsigned long> last;
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::vector<unsigned long> now = Grab(w, x, y, width, height);
            if (now == last) {
                return now;
            }
            last = std::move(now);
            std::this_thread::sleep_for(100ms);
        }
        return last;
    }

    // The volume label beside the slider.
    std::vector<unsigned long> VolumeLabel(const DialogWindow& w) { return Pixels(w, 208, 331, 40, 24); }

    // The label as it shows when the program starts with this volume in the file.
    std::vector<unsigned long> VolumeLabelStartingAt(int volume)
    {
        const std::string saved = ReadFile(file_);
        WriteFile(file_, SettingsBytes("[Music]\nA = 1\nV = " + std::to_string(volume)));
        auto program = Start();
        DialogWindow w;
        EXPECT_TRUE(FindDialog(w));
        std::vector<unsigned long> label = VolumeLabel(w);
        Close(w);
        ExpectExitZero(*program);
        WriteFile(file_, saved);
        return label;
    }

    // The "V" value of a settings file the program wrote.
    int StoredVolume()
    {
        const std::string text = ReadFile(file_);
        const std::size_t at = text.find("V = ");
        return at == std::string::npos ? -1000 : std::atoi(text.c_str() + at + 4);
    }

    VirtualDisplay display_;
    int dpi_;
    TempDir config_;
    std::string folder_, file_, bin_, urlRecord_;
    Display* x_ = nullptr;
};

using DialogWindowTest = DialogOnDisplay;
using DialogCheckBoxTest = DialogOnDisplay;
using DialogKeysTest = DialogOnDisplay;
using DialogDragTest = DialogOnDisplay;
using DialogVolumeRangeTest = DialogOnDisplay;
using DialogCloseTest = DialogOnDisplay;
using DialogFileGoneTest = DialogOnDisplay;
using DialogUnreadableTest = DialogOnDisplay;
using DialogDonationTest = DialogOnDisplay;
using DialogUnsavedTest = DialogOnDisplay;

bool Uniform(const std::vector<unsigned long>& pixels)
{
    return std::count(pixels.begin(), pixels.end(), pixels.empty() ? 0 : pixels.front()) ==
           static_cast<long>(pixels.size());
}

// ---------------------------------------------------------------- the window

TEST_F(DialogWindowTest, CentredWithItsTitleAtEachDpi)
{
    struct Case {
        int dpi;
        int width, height; // 250 x 373 logical units
    } cases[] = {{96, 250, 373}, {144, 375, 560}, {120, 312, 466}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        SetDpi(c.dpi);
        WriteFile(file_, SettingsBytes("[Music]\nA = 1\nV = 50"));
        auto program = Start();
        DialogWindow w;
        ASSERT_TRUE(FindDialog(w));
        EXPECT_EQ(w.width, c.width);
        EXPECT_EQ(w.height, c.height);
        // No window manager runs, so the outer rectangle is the client area.
        EXPECT_EQ(w.x, (kScreenWidth - c.width) / 2);
        EXPECT_EQ(w.y, (kScreenHeight - c.height) / 2);

        // The logo is drawn, centred, 128 units square: dark strokes inside
        // its square, the plain window background around it.
        const double f = c.dpi / 96.0;
        const int logo = Px(128, f);
        const int left = Px(61, f);
        const int top = Px(20, f);
        const std::vector<unsigned long> square = Pixels(w, left, top, logo, logo);
        const std::vector<unsigned long> beside = Pixels(w, 0, top, left - 2, logo);
        ASSERT_FALSE(square.empty());
        ASSERT_FALSE(beside.empty());
        const unsigned long background = beside.front();
        EXPECT_EQ(std::count(beside.begin(), beside.end(), background), static_cast<long>(beside.size()));
        const long dark = std::count_if(square.begin(), square.end(), [](unsigned long p) {
            return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        });
        EXPECT_GT(dark, static_cast<long>(square.size()) / 10);
        Close(w);
        ExpectExitZero(*program);
    }
}

// ---------------------------------------------------------------- the check box

TEST_F(DialogCheckBoxTest, StartsCheckedOnlyForOneAndAClickWritesA)
{
    // One click toggles the box; what it writes shows how the box started.
    struct Case {
        const char* a; // the line of "A", or empty for none
        int written;
    } cases[] = {{"A = 1", 0}, {"A = 0", 1}, {"A = 2", 1}, {"A = -1", 1}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const std::string body = std::string("[Music]\n") + (*c.a ? std::string(c.a) + "\n" : "") + "V = 50";
        WriteFile(file_, SettingsBytes(body));
        auto program = Start();
        DialogWindow w;
        ASSERT_TRUE(FindDialog(w));
        Click(w, 28, 313); // the box of "Play Music"
        const std::string expected = *c.a ? SettingsBytes("[Music]\nA = " + std::to_string(c.written) + "\nV = 50")
                                          : SettingsBytes("[Music]\nV = 50\nA = " + std::to_string(c.written));
        EXPECT_TRUE(FileBecomes(expected)) << ReadFile(file_);
        Close(w);
        ExpectExitZero(*program);
    }
}

// ---------------------------------------------------------------- the slider

TEST_F(DialogKeysTest, KeysWriteTheVolumeAndShowIt)
{
    WriteFile(file_, SettingsBytes("[Music]\nA = 1\nV = 50"));
    auto program = Start();
    DialogWindow w;
    ASSERT_TRUE(FindDialog(w));
    // Focus moves button -> check box -> slider and back.
    Xdo("key Tab"); // the button
    Xdo("key Tab"); // the check box
    Xdo("key Tab"); // the slider
    Xdo("key Right");
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 1\nV = 51")));
    Xdo("key End");
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 1\nV = 100")));
    const std::vector<unsigned long> shown100 = VolumeLabel(w);
    Xdo("key Home");
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 1\nV = 0")));
    Xdo("key Page_Down"); // Page Down moves right, as on a trackbar
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 1\nV = 10")));
    Xdo("key shift+Tab space"); // back on the check box
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 0\nV = 10")));
    Xdo("key Tab Left"); // forward to the slider again
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 0\nV = 9")));
    const std::vector<unsigned long> shown9 = VolumeLabel(w);
    Close(w);
    ExpectExitZero(*program);

    EXPECT_EQ(shown100, VolumeLabelStartingAt(100));
    EXPECT_EQ(shown9, VolumeLabelStartingAt(9));
    EXPECT_NE(shown100, shown9);
}

TEST_F(DialogDragTest, DragAndWheelWriteTheFinalPositionAndShowIt)
{
    WriteFile(file_, SettingsBytes("[Music]\nA = 1\nV = 50"));
    auto program = Start();
    DialogWindow w;
    ASSERT_TRUE(FindDialog(w));
    // Grab the knob in the middle of the slider and pull it right.
    const int knobX = w.x + 135;
    const int knobY = w.y + 343;
    Xdo("mousemove " + std::to_string(knobX) + " " + std::to_string(knobY) + " mousedown 1");
    for (int step = 1; step <= 8; ++step) {
        Xdo("mousemove " + std::to_string(knobX + step * 5) + " " + std::to_string(knobY));
    }
    Xdo("mouseup 1");
    std::this_thread::sleep_for(300ms);
    const int dragged = StoredVolume();
    EXPECT_GT(dragged, 60);
    EXPECT_LE(dragged, 100);
    // One notch of the wheel down moves it back a little.
    Xdo("click 5");
    std::this_thread::sleep_for(300ms);
    const int volume = StoredVolume();
    EXPECT_LT(volume, dragged);
    EXPECT_GE(volume, 0);
    const std::vector<unsigned long> shown = VolumeLabel(w);
    Close(w);
    ExpectExitZero(*program);
    EXPECT_EQ(StoredVolume(), volume);
    EXPECT_EQ(shown, VolumeLabelStartingAt(volume));
}

TEST_F(DialogVolumeRangeTest, OutOfRangeVolumeShowsTheLimitAndStaysInTheFile)
{
    struct Case {
        int stored, shown;
    } cases[] = {{150, 100}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string bytes = SettingsBytes("[Music]\nA = 1\nV = " + std::to_string(c.stored));
        WriteFile(file_, bytes);
        auto program = Start();
        DialogWindow w;
        ASSERT_TRUE(FindDialog(w));
        const std::vector<unsigned long> shown = VolumeLabel(w);
        Close(w);
        ExpectExitZero(*program);
        EXPECT_EQ(ReadFile(file_), bytes);
        EXPECT_EQ(shown, VolumeLabelStartingAt(c.shown));
    }
}

// ---------------------------------------------------------------- closing and the file

TEST_F(DialogCloseTest, ClosingAtOnceLeavesTheFileByteForByte)
{
    const std::string odd = "[Music]\nA=1\n\n  V   =  20  \n;note\n";
    WriteFile(file_, odd);
    auto program = Start();
    DialogWindow w;
    ASSERT_TRUE(FindDialog(w));
    Close(w);
    ExpectExitZero(*program);
    EXPECT_EQ(ReadFile(file_), odd);
}

// How hosts and terminals stop a program: the dialog closes as from its close
// box, and the program ends in order with exit code 0.
TEST_F(DialogCloseTest, TerminationRequestsEndItWithCodeZero)
{
    const std::string bytes = SettingsBytes("[Music]\nA = 1\nV = 50");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        WriteFile(file_, bytes);
        auto program = Start();
        DialogWindow w;
        ASSERT_TRUE(FindDialog(w));
        program->Signal(sig);
        ExpectExitZero(*program);
        EXPECT_EQ(ReadFile(file_), bytes);
    }
}

// Esc asks to close, as the close box does, also from the slider (which
// takes other keys itself); it writes nothing.
TEST_F(DialogCloseTest, EscClosesItWhereverTheFocusIs)
{
    const std::string bytes = SettingsBytes("[Music]\nA = 1\nV = 50");
    struct Case {
        const char* focus;
        const char* keys; // that move the focus there
    } cases[] = {{"no gadget", ""}, {"the slider", "Tab Tab Tab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        WriteFile(file_, bytes);
        auto program = Start();
        DialogWindow w;
        ASSERT_TRUE(FindDialog(w));
        if (*c.keys) Xdo(std::string("key ") + c.keys);
        Xdo("key Escape");
        ExpectExitZero(*program);
        EXPECT_EQ(ReadFile(file_), bytes);
    }
}

// A settings folder nobody may write in (a privileged test runs the program
// as an unprivileged user who owns the folder, since root may write in any
// folder): each change goes back to what the file holds, and the line above
// the logo says why until a change is saved. What the controls show is read
// back through the next change, once the folder may be written again.
TEST_F(DialogUnsavedTest, ChangeThatCannotBeSavedShowsTheFileAndSaysWhy)
{
    const std::string bytes = SettingsBytes("[Music]\nA = 1\nV = 50");
    WriteFile(file_, bytes);
    int user = -1;
    if (::geteuid() == 0) {
        user = 65534;
        ASSERT_EQ(::chmod(config_.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder_.c_str(), user, user), 0);
        ASSERT_EQ(::chown(file_.c_str(), user, user), 0);
    }
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    auto program = Start(user);
    DialogWindow w;
    ASSERT_TRUE(FindDialog(w));
    const std::vector<unsigned long> label = VolumeLabel(w);
    const std::vector<unsigned long> empty = Pixels(w, 0, 0, 250, 20);
    EXPECT_TRUE(Uniform(empty)) << "the line shows something before any change";

    // The line, once it shows something other than before.
    const auto lineChanged = [&](const std::vector<unsigned long>& before) {
        std::vector<unsigned long> line = before;
        for (int i = 0; i < 50 && line == before; ++i) {
            std::this_thread::sleep_for(100ms);
            line = Pixels(w, 0, 0, 250, 20);
        }
        return line;
    };

    Click(w, 28, 313); // untick Play Music
    const std::vector<unsigned long> line = lineChanged(empty);
    EXPECT_FALSE(Uniform(line)) << "no line about the change that was not saved";
    if (const char* keep = std::getenv("HV_SCREENSHOT_DIR"))
        display_.Screenshot(std::string(keep) + "/dialog-unsaved.png");
    Xdo("key Tab End"); // from the check box to the slider, and to its end
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(VolumeLabel(w), label) << "the label does not show the file's V = 50";
    EXPECT_EQ(Pixels(w, 0, 0, 250, 20), line) << "the line changed without a change saved";
    EXPECT_EQ(ReadFile(file_), bytes);

    // Writable again: one step right from the 50 the slider shows again, and
    // the box unticked from the ticked state it shows again.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    Xdo("key Right");
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 1\nV = 51"))) << ReadFile(file_);
    EXPECT_TRUE(Uniform(lineChanged(line))) << "the line stays after a change was saved";
    Click(w, 28, 313);
    EXPECT_TRUE(FileBecomes(SettingsBytes("[Music]\nA = 0\nV = 51"))) << ReadFile(file_);
    Close(w);
    ExpectExitZero(*program);
}

TEST_F(DialogFileGoneTest, FileGoneBeforeAWriteComesBackWithBothValuesShown)
{
    WriteFile(file_, SettingsBytes("[Music]\nA = 1\nV = 30\n[Other]\nX = 1"));
    auto program = Start();
    DialogWindow w;
    ASSERT_TRUE(FindDialog(w));
    ::unlink(file_.c_str());
    Click(w, 28, 313);
    EXPECT_TRUE(FileBecomes("\xEF\xBB\xBF\r\n[Music]\r\nA = 0\r\nV = 30\r\n")) << ReadFile(file_);
    Close(w);
    ExpectExitZero(*program);
}

TEST_F(DialogUnreadableTest, SettingsPathThatCannotBeReadShowsNoWindow)
{
    ::mkdir(file_.c_str(), 0755); // a folder where the file should be
    auto program = Start();
    ExpectExitZero(*program);
    DialogWindow w;
    EXPECT_FALSE(Lookup(w));
}

TEST(DialogWithoutDisplay, EndsQuietlyWithExitCodeZero)
{
    TempDir config;
    const std::string folder = config.path() + "/Hollyvane Christmas 2019";
    ::mkdir(folder.c_str(), 0755);
    const std::string bytes = SettingsBytes("[Music]\nA = 1\nV = 50");
    WriteFile(folder + "/Settings.pref", bytes);
    const char* path = std::getenv("PATH");
    Program program({"/c"}, {{"DISPLAY", ""}, // no display to open a window on
                             {"XDG_CONFIG_HOME", config.path()},
                             {"PATH", path ? path : "/usr/bin:/bin"}});
    int code = -1;
    ASSERT_TRUE(program.Wait(10s, code)) << "the program did not end";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(folder + "/Settings.pref"), bytes);
}

// ---------------------------------------------------------------- the donation button

TEST_F(DialogDonationTest, ButtonOpensTheDonationPageAndLeavesTheFile)
{
    const std::string bytes = SettingsBytes("[Music]\nA = 1\nV = 50");
    WriteFile(file_, bytes);
    auto program = Start();
    DialogWindow w;
    ASSERT_TRUE(FindDialog(w));
    Click(w, 125, 255); // "Paypal Donation"
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!FileExists(urlRecord_) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(ReadFile(urlRecord_), std::string(HV_DONATION_PAGE_URL) + "\n");
    EXPECT_TRUE(program->running()); // not waiting for the browser, not ended
    Close(w);
    ExpectExitZero(*program);
    EXPECT_EQ(ReadFile(file_), bytes);
}

} // namespace
