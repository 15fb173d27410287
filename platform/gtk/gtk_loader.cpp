// The dialog's gadgets from the GTK module, loaded when the settings dialog
// first asks for one: until then (and in every other mode) GTK is not loaded.
#include "platform/backends.h"
#include "platform/gtk/gtk_module.h"
#include "platform/large_blocks.h"
#include "platform/log.h"
#include "platform/program_modules.h"
#include "platform/system.h"
#include "platform/termination.h"
#include "platform/threads.h"

#include <dlfcn.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// GLib ends the process when a thread of its own cannot start, and GTK
// starts several as the dialog opens (pango's font look-ups, a few at once,
// and on a desktop its main context's worker and the accessibility bus's).
// This many running at once beside ours leaves room for them.
constexpr std::size_t kThreadsGtkTakes = 4;

// Whether count threads can run at once beside those running now: they are
// started, each held until the last has started, and ended again.
bool ThreadsToSpare(std::size_t count)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<std::future<void>> held;
    while (held.size() < count) {
        std::future<void> thread = StartThread([released] { released.wait(); });
        if (!thread.valid()) break;
        held.push_back(std::move(thread));
    }
    const bool spare = held.size() == count;
    release.set_value();
    // The futures wait for their threads as they go.
    return spare;
}

class ModuleGadgets final : public Gadgets {
public:
    void UseIcons(const std::vector<FileBytes>& icons)
    {
        icons_ = icons;
        if (real_) real_ = open_(Services(), icons_);
    }

    void Release()
    {
        if (release_) release_();
    }

    int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int flags) override
    {
        return Real() ? real_->OpenWindow(window, x, y, w, h, title, flags) : 0;
    }
    int WindowClientWidth(int window) override { return Real() ? real_->WindowClientWidth(window) : 0; }
    int LoadImage(int image, const std::uint8_t* png) override { return Real() ? real_->LoadImage(image, png) : 0; }
    void ResizeImage(int image, int w, int h) override
    {
        if (Real()) real_->ResizeImage(image, w, h);
    }
    int ImageWidth(int image) override { return Real() ? real_->ImageWidth(image) : 0; }
    int ImageHeight(int image) override { return Real() ? real_->ImageHeight(image) : 0; }
    std::uintptr_t ImageHandle(int image) override { return Real() ? real_->ImageHandle(image) : 0; }
    void FreeImage(int image) override
    {
        if (Real()) real_->FreeImage(image);
    }
    void ImageGadget(int gadget, int x, int y, int w, int h, std::uintptr_t imageHandle) override
    {
        if (Real()) real_->ImageGadget(gadget, x, y, w, h, imageHandle);
    }
    void TextGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool centred) override
    {
        if (Real()) real_->TextGadget(gadget, x, y, w, h, text, centred);
    }
    void ButtonGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool defaultButton) override
    {
        if (Real()) real_->ButtonGadget(gadget, x, y, w, h, text, defaultButton);
    }
    void FrameGadget(int gadget, int x, int y, int w, int h, const std::string& text) override
    {
        if (Real()) real_->FrameGadget(gadget, x, y, w, h, text);
    }
    void CheckBoxGadget(int gadget, int x, int y, int w, int h, const std::string& text) override
    {
        if (Real()) real_->CheckBoxGadget(gadget, x, y, w, h, text);
    }
    void TrackBarGadget(int gadget, int x, int y, int w, int h, int minimum, int maximum) override
    {
        if (Real()) real_->TrackBarGadget(gadget, x, y, w, h, minimum, maximum);
    }
    void SetGadgetState(int gadget, int state) override
    {
        if (Real()) real_->SetGadgetState(gadget, state);
    }
    int GetGadgetState(int gadget) override { return Real() ? real_->GetGadgetState(gadget) : 0; }
    void SetGadgetText(int gadget, const std::string& text) override
    {
        if (Real()) real_->SetGadgetText(gadget, text);
    }
    // Without the module no window stands: the wait ends as if it were closed.
    WindowEvent WaitWindowEvent() override { return Real() ? real_->WaitWindowEvent() : WindowEvent::CloseWindow; }
    int EventGadget() override { return Real() ? real_->EventGadget() : 0; }
    void OpenUrl(const std::string& url) override
    {
        if (Real()) real_->OpenUrl(url);
    }

private:
    static GtkModuleServices Services()
    {
        GtkModuleServices services;
        services.loadImagePixels = LoadImagePixels;
        services.allocateLarge = AllocateLarge;
        services.freeLarge = FreeLarge;
        services.terminationRequested = TerminationRequested;
        services.terminationDescriptor = TerminationDescriptor;
        services.systemDpi = SystemDpi;
        return services;
    }

    // The module's gadgets, the module loaded on first use; nullptr (told
    // once) when it cannot be loaded.
    Gadgets* Real()
    {
        if (tried_) return real_;
        tried_ = true;
        if (!ThreadsToSpare(kThreadsGtkTakes)) {
            Log("the settings dialog cannot open: the system lets too few threads start");
            return nullptr;
        }
        std::string why;
        void* module = OpenProgramModule(kGtkModuleFile, {kOpenGtkGadgets, kReleaseGtkGadgets}, why);
        if (!module) {
            Log("the settings dialog cannot open: %s", why.c_str());
            return nullptr;
        }
        open_ = reinterpret_cast<OpenGtkGadgets>(dlsym(module, kOpenGtkGadgets));
        release_ = reinterpret_cast<ReleaseGtkGadgets>(dlsym(module, kReleaseGtkGadgets));
        real_ = open_(Services(), icons_);
        return real_;
    }

    bool tried_ = false;
    Gadgets* real_ = nullptr;
    OpenGtkGadgets open_ = nullptr;
    ReleaseGtkGadgets release_ = nullptr;
    std::vector<FileBytes> icons_;
};

std::unique_ptr<ModuleGadgets>& Instance()
{
    static std::unique_ptr<ModuleGadgets> instance;
    return instance;
}

} // namespace

Gadgets& NativeGadgetsBackend(const std::vector<FileBytes>& icons)
{
    if (!Instance()) Instance() = std::make_unique<ModuleGadgets>();
    Instance()->UseIcons(icons);
    return *Instance();
}

void ReleaseGadgets()
{
    if (Instance()) Instance()->Release();
}

} // namespace platform
