// A recording fake of the gadget facility whose user actions are scripted.
#include "helpers/fake_gadgets.h"

#include <algorithm>
#include <cmath>

namespace hv::test {

void FakeGadgets::UserToggles(int gadget)
{
    Gadget& g = gadgets[gadget];
    g.state = g.state == 1 ? 0 : 1;
    queue_.Push(platform::WindowEvent::Gadget, gadget);
}

void FakeGadgets::UserSlides(int gadget, int position)
{
    Gadget& g = gadgets[gadget];
    position = std::clamp(position, g.minimum, g.maximum);
    while (g.state != position) {
        g.state += g.state < position ? 1 : -1;
        queue_.Push(platform::WindowEvent::Gadget, gadget);
    }
    queue_.Push(platform::WindowEvent::Gadget, gadget); // the drag ends
}

void FakeGadgets::UserClicks(int gadget)
{
    queue_.Push(platform::WindowEvent::Gadget, gadget);
}

void FakeGadgets::UserCloses()
{
    queue_.Push(platform::WindowEvent::CloseWindow);
}

void FakeGadgets::UserDoesSomethingElse()
{
    queue_.Push(platform::WindowEvent::Other);
}

int FakeGadgets::OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int flags)
{
    log_.Add("OpenWindow " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(w) + " " + std::to_string(h) + " " + title + " " + std::to_string(flags));
    if (!windowOpens) {
        return 0;
    }
    windowWidths_[window] = platform::LogicalToPixels(w, dpiFactor);
    return 1;
}

int FakeGadgets::WindowClientWidth(int window)
{
    const auto it = windowWidths_.find(window);
    return it == windowWidths_.end() ? 0 : static_cast<int>(std::nearbyint(it->second / dpiFactor));
}

int FakeGadgets::LoadImage(int image, const std::uint8_t* png)
{
    log_.Add("LoadImage " + std::to_string(image));
    images.erase(image);
    if (decodedLogoSize <= 0) {
        return 0;
    }
    images[image] = Image{png, decodedLogoSize, decodedLogoSize};
    return 1;
}

void FakeGadgets::ResizeImage(int image, int w, int h)
{
    log_.Add("ResizeImage " + std::to_string(image) + " " + std::to_string(w) + " " + std::to_string(h));
    const auto it = images.find(image);
    if (it != images.end()) {
        it->second.width = w;
        it->second.height = h;
    }
}

int FakeGadgets::ImageWidth(int image)
{
    const auto it = images.find(image);
    return it == images.end() ? 0 : it->second.width;
}

int FakeGadgets::ImageHeight(int image)
{
    const auto it = images.find(image);
    return it == images.end() ? 0 : it->second.height;
}

std::uintptr_t FakeGadgets::ImageHandle(int image)
{
    return images.count(image) ? 0x1000 + static_cast<std::uintptr_t>(image) : 0;
}

void FakeGadgets::FreeImage(int image)
{
    log_.Add("FreeImage " + std::to_string(image));
    images.erase(image);
}

FakeGadgets::Gadget& FakeGadgets::Add(int gadget, const std::string& kind, int x, int y, int w, int h,
                                      const std::string& text, bool option)
{
    log_.Add("Create " + std::to_string(gadget) + " " + kind);
    creationOrder.push_back(gadget);
    Gadget& g = gadgets[gadget];
    g = Gadget{kind, x, y, w, h, text, option};
    return g;
}

void FakeGadgets::ImageGadget(int gadget, int x, int y, int w, int h, std::uintptr_t imageHandle)
{
    Add(gadget, "image", x, y, w, h, "", false).image = imageHandle;
}

void FakeGadgets::TextGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool centred)
{
    Add(gadget, "text", x, y, w, h, text, centred);
}

void FakeGadgets::ButtonGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool defaultButton)
{
    Add(gadget, "button", x, y, w, h, text, defaultButton);
}

void FakeGadgets::FrameGadget(int gadget, int x, int y, int w, int h, const std::string& text)
{
    Add(gadget, "frame", x, y, w, h, text, false);
}

void FakeGadgets::CheckBoxGadget(int gadget, int x, int y, int w, int h, const std::string& text)
{
    Add(gadget, "checkbox", x, y, w, h, text, false);
}

void FakeGadgets::TrackBarGadget(int gadget, int x, int y, int w, int h, int minimum, int maximum)
{
    Gadget& g = Add(gadget, "trackbar", x, y, w, h, "", false);
    g.minimum = minimum;
    g.maximum = maximum;
    g.state = std::clamp(0, minimum, maximum);
}

void FakeGadgets::SetGadgetState(int gadget, int state)
{
    log_.Add("SetGadgetState " + std::to_string(gadget) + " " + std::to_string(state));
    const auto it = gadgets.find(gadget);
    if (it == gadgets.end()) {
        return;
    }
    Gadget& g = it->second;
    // A check box keeps what it was given, so that a stray value shows in tests.
    g.state = g.kind == "trackbar" ? std::clamp(state, g.minimum, g.maximum) : state;
}

int FakeGadgets::GetGadgetState(int gadget)
{
    const auto it = gadgets.find(gadget);
    return it == gadgets.end() ? 0 : it->second.state;
}

void FakeGadgets::SetGadgetText(int gadget, const std::string& text)
{
    log_.Add("SetGadgetText " + std::to_string(gadget) + " " + text);
    const auto it = gadgets.find(gadget);
    if (it != gadgets.end()) {
        it->second.text = text;
    }
}

platform::WindowEvent FakeGadgets::WaitWindowEvent()
{
    ++waits;
    while (queue_.Empty()) {
        if (script_.empty()) {
            scriptRanOut = true;
            eventGadget_ = 0;
            return platform::WindowEvent::CloseWindow;
        }
        auto step = std::move(script_.front());
        script_.pop_front();
        step(*this);
    }
    const platform::WindowEventQueue::Entry entry = queue_.Pop();
    eventGadget_ = entry.gadget;
    log_.Add(entry.kind == platform::WindowEvent::Gadget        ? "Event gadget " + std::to_string(entry.gadget)
             : entry.kind == platform::WindowEvent::CloseWindow ? std::string("Event close")
                                                                : std::string("Event other"));
    return entry.kind;
}

int FakeGadgets::EventGadget()
{
    return eventGadget_;
}

void FakeGadgets::OpenUrl(const std::string& url)
{
    log_.Add("OpenUrl " + url);
    openedUrls.push_back(url);
}

} // namespace hv::test
