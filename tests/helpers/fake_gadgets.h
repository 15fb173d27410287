// A recording fake of the gadget facility whose user actions are scripted, for unit tests of the dialog.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "helpers/fake_runtime.h"
#include "platform/gadgets.h"

namespace hv::test {

// Keeps windows, images and gadgets as plain records. Each time the program
// waits on an empty event queue, the next scripted step runs: it plays the
// user (toggling, sliding, clicking, closing), which queues events through the
// runtime's own event queue. When the script is used up, the wait reports a
// close event and notes that the script ran out.
class FakeGadgets : public platform::Gadgets {
public:
    explicit FakeGadgets(CallLog& log) : log_(log) {}

    // What the runtime does: whether the window opens, the size the logo
    // decodes to (0 when it cannot be decoded), the system DPI / 96.
    bool windowOpens = true;
    int decodedLogoSize = 512;
    double dpiFactor = 1.0;

    struct Gadget {
        std::string kind; // "image", "text", "button", "frame", "checkbox", "trackbar"
        int x = 0, y = 0, w = 0, h = 0;
        std::string text;
        bool option = false; // centred text or default button
        std::uintptr_t image = 0;
        int minimum = 0, maximum = 0;
        int state = 0;
    };
    struct Image {
        const std::uint8_t* source = nullptr;
        int width = 0, height = 0;
    };

    std::map<int, Gadget> gadgets;
    std::map<int, Image> images;
    std::vector<int> creationOrder;
    std::vector<std::string> openedUrls;
    int waits = 0;
    bool scriptRanOut = false;

    // Appends a step of the user's script.
    void Then(std::function<void(FakeGadgets&)> step) { script_.push_back(std::move(step)); }

    // User actions, for use inside steps. Each changes the gadget the way the
    // real control would and queues the event the runtime raises for it.
    void UserToggles(int gadget);
    void UserSlides(int gadget, int position); // one event per step on the way
    void UserClicks(int gadget);
    void UserCloses();
    void UserDoesSomethingElse(); // an event of another kind

    int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int flags) override;
    int WindowClientWidth(int window) override;
    int LoadImage(int image, const std::uint8_t* png) override;
    void ResizeImage(int image, int w, int h) override;
    int ImageWidth(int image) override;
    int ImageHeight(int image) override;
    std::uintptr_t ImageHandle(int image) override;
    void FreeImage(int image) override;
    void ImageGadget(int gadget, int x, int y, int w, int h, std::uintptr_t imageHandle) override;
    void TextGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool centred) override;
    void ButtonGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool defaultButton) override;
    void FrameGadget(int gadget, int x, int y, int w, int h, const std::string& text) override;
    void CheckBoxGadget(int gadget, int x, int y, int w, int h, const std::string& text) override;
    void TrackBarGadget(int gadget, int x, int y, int w, int h, int minimum, int maximum) override;
    void SetGadgetState(int gadget, int state) override;
    int GetGadgetState(int gadget) override;
    void SetGadgetText(int gadget, const std::string& text) override;
    platform::WindowEvent WaitWindowEvent() override;
    int EventGadget() override;
    void OpenUrl(const std::string& url) override;

private:
    Gadget& Add(int gadget, const std::string& kind, int x, int y, int w, int h, const std::string& text, bool option);

    CallLog& log_;
    std::map<int, int> windowWidths_; // window number -> client width in pixels
    std::deque<std::function<void(FakeGadgets&)>> script_;
    platform::WindowEventQueue queue_;
    int eventGadget_ = 0;
};

} // namespace hv::test
