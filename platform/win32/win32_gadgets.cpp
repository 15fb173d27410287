// Dialog windows, gadgets, images and events over Win32 and the common controls, and opening web pages with ShellExecuteW.
//
// Provides: top-level windows sized in logical units with the system DPI, not
// resizable, centred by their outer rectangle on the primary display, with the
// program's icon and the button-face background; static image and text,
// push button, group box, check box and track bar controls in the system's
// message font; Tab and Shift+Tab among the controls that take the focus;
// images decoded through the decoder registry and resampled with alpha-aware
// smoothing; a queue of gadget and close events, where Esc asks to close a
// window as its close box does (the default button keeps Enter).
// Leaves out: menus, timers, gadget kinds the program never makes, and event
// kinds other than gadget and close events (the wait never reports them).
#include "platform/backends.h"
#include "platform/decoders.h"
#include "platform/gadgets.h"
#include "platform/system.h"
#include "platform/win32/win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr wchar_t kDialogClass[] = L"HollyvaneChristmasDialog";
// Control identifiers are the gadget numbers past this base, clear of the
// system's IDOK and IDCANCEL.
constexpr int kFirstControlId = 1000;

enum class GadgetKind { Image, Text, Button, Frame, CheckBox, TrackBar };

struct Gadget {
    GadgetKind kind = GadgetKind::Text;
    HWND control = nullptr;
    bool defaultButton = false;
};

struct Image {
    ImagePixels pixels;
    HBITMAP bitmap = nullptr; // made when a gadget first asks for the handle
};

class Win32Gadgets;
Win32Gadgets* gInstance = nullptr;

double PixelsPerUnit()
{
    return SystemDpi() / 96.0;
}

int Pixels(int logical)
{
    return LogicalToPixels(logical, PixelsPerUnit());
}

// The picture laid over the window's background colour: a static control
// shows it unscaled, exactly as it would blend.
HBITMAP BitmapOverBackground(const ImagePixels& pixels)
{
    if (pixels.width < 1 || pixels.height < 1) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return nullptr;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int background[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
    auto* out = static_cast<std::uint8_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(pixels.width) * pixels.height;
    for (std::size_t p = 0; p < count; ++p) {
        const int alpha = pixels.bgra[p * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            out[p * 4 + c] =
                static_cast<std::uint8_t>((pixels.bgra[p * 4 + c] * alpha + background[c] * (255 - alpha) + 127) / 255);
        }
        out[p * 4 + 3] = 255;
    }
    GdiFlush();
    return bitmap;
}

class Win32Gadgets final : public Gadgets {
public:
    int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int flags) override
    {
        CloseWindow(window);
        if (!Prepare()) return 0;
        DWORD style = WS_OVERLAPPED | WS_CLIPCHILDREN;
        if (flags & kWindowSystemMenu)
            style |= WS_CAPTION | WS_SYSMENU;
        else
            style |= WS_POPUP | WS_BORDER;
        RECT outer{0, 0, Pixels(w), Pixels(h)};
        AdjustWindowRectEx(&outer, style, FALSE, 0);
        const int outerWidth = outer.right - outer.left;
        const int outerHeight = outer.bottom - outer.top;
        int left = Pixels(x), top = Pixels(y);
        if (flags & kWindowScreenCentered) {
            const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
            const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
            left = (screenWidth - std::min(screenWidth, outerWidth)) / 2;
            top = (screenHeight - std::min(screenHeight, outerHeight)) / 2;
        }
        HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kDialogClass, Widen(title).c_str(), style, left, top,
                                    outerWidth, outerHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd) return 0;
        windows_[window] = hwnd;
        current_ = hwnd;
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        UpdateWindow(hwnd);
        return 1;
    }

    int WindowClientWidth(int window) override
    {
        auto it = windows_.find(window);
        RECT client{};
        if (it == windows_.end() || !::GetClientRect(it->second, &client)) return 0;
        return static_cast<int>(std::nearbyint(client.right / PixelsPerUnit()));
    }

    int LoadImage(int image, const std::uint8_t* png) override
    {
        FreeImage(image);
        DecodedImage decoded;
        if (png == nullptr || !LoadImagePixels(png, decoded) || decoded.width < 1 || decoded.height < 1) return 0;
        auto slot = std::make_unique<Image>();
        slot->pixels.width = decoded.width;
        slot->pixels.height = decoded.height;
        const std::size_t rowBytes = static_cast<std::size_t>(decoded.width) * 4;
        slot->pixels.bgra.resize(rowBytes * decoded.height);
        for (int y = 0; y < decoded.height; ++y) {
            const int from = decoded.bottomUp ? decoded.height - 1 - y : y;
            std::memcpy(&slot->pixels.bgra[rowBytes * y],
                        &decoded.pixels[static_cast<std::size_t>(from) * decoded.pitch], rowBytes);
        }
        images_[image] = std::move(slot);
        return 1;
    }

    void ResizeImage(int image, int w, int h) override
    {
        Image* slot = FindImage(image);
        if (slot == nullptr || w < 1 || h < 1) return;
        slot->pixels = ResizePixels(slot->pixels, w, h);
        RetireBitmap(*slot);
    }

    int ImageWidth(int image) override
    {
        const Image* slot = FindImage(image);
        return slot == nullptr ? 0 : slot->pixels.width;
    }

    int ImageHeight(int image) override
    {
        const Image* slot = FindImage(image);
        return slot == nullptr ? 0 : slot->pixels.height;
    }

    std::uintptr_t ImageHandle(int image) override
    {
        Image* slot = FindImage(image);
        if (slot == nullptr) return 0;
        if (slot->bitmap == nullptr) slot->bitmap = BitmapOverBackground(slot->pixels);
        return reinterpret_cast<std::uintptr_t>(slot->bitmap);
    }

    void FreeImage(int image) override
    {
        const auto it = images_.find(image);
        if (it == images_.end()) return;
        RetireBitmap(*it->second);
        images_.erase(it);
    }

    void ImageGadget(int gadget, int x, int y, int, int, std::uintptr_t imageHandle) override
    {
        // The control takes the size of the picture it is given.
        HWND control = MakeControl(gadget, GadgetKind::Image, WC_STATICW, L"", SS_BITMAP, x, y, 0, 0);
        if (control && imageHandle != 0) {
            SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(imageHandle));
        }
    }

    void TextGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool centred) override
    {
        MakeControl(gadget, GadgetKind::Text, WC_STATICW, Widen(text), (centred ? SS_CENTER : SS_LEFT) | SS_NOPREFIX, x,
                    y, w, h);
    }

    void ButtonGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool defaultButton) override
    {
        MakeControl(gadget, GadgetKind::Button, WC_BUTTONW, Widen(text),
                    (defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, x, y, w, h);
        if (Gadget* g = Find(gadget)) g->defaultButton = defaultButton;
    }

    void FrameGadget(int gadget, int x, int y, int w, int h, const std::string& text) override
    {
        MakeControl(gadget, GadgetKind::Frame, WC_BUTTONW, Widen(text), BS_GROUPBOX, x, y, w, h);
    }

    void CheckBoxGadget(int gadget, int x, int y, int w, int h, const std::string& text) override
    {
        MakeControl(gadget, GadgetKind::CheckBox, WC_BUTTONW, Widen(text), BS_AUTOCHECKBOX | WS_TABSTOP, x, y, w, h);
    }

    void TrackBarGadget(int gadget, int x, int y, int w, int h, int minimum, int maximum) override
    {
        HWND control = MakeControl(gadget, GadgetKind::TrackBar, TRACKBAR_CLASSW, L"",
                                   TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, x, y, w, h);
        if (!control) return;
        SendMessageW(control, TBM_SETRANGEMIN, FALSE, minimum);
        SendMessageW(control, TBM_SETRANGEMAX, FALSE, maximum);
        SendMessageW(control, TBM_SETPOS, TRUE, std::clamp(0, minimum, maximum));
    }

    void SetGadgetState(int gadget, int state) override
    {
        Gadget* g = Find(gadget);
        if (!g) return;
        if (g->kind == GadgetKind::CheckBox) {
            SendMessageW(g->control, BM_SETCHECK, state == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
        } else if (g->kind == GadgetKind::TrackBar) {
            // The control keeps the position within its range.
            SendMessageW(g->control, TBM_SETPOS, TRUE, state);
        }
    }

    int GetGadgetState(int gadget) override
    {
        Gadget* g = Find(gadget);
        if (!g) return 0;
        if (g->kind == GadgetKind::CheckBox) {
            return SendMessageW(g->control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        }
        if (g->kind == GadgetKind::TrackBar) return static_cast<int>(SendMessageW(g->control, TBM_GETPOS, 0, 0));
        return 0;
    }

    void SetGadgetText(int gadget, const std::string& text) override
    {
        Gadget* g = Find(gadget);
        if (g) SetWindowTextW(g->control, Widen(text).c_str());
    }

    WindowEvent WaitWindowEvent() override
    {
        while (queue_.Empty()) {
            MSG msg{};
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                // No message can come any more: as good as a closed window.
                queue_.Push(WindowEvent::CloseWindow);
                break;
            }
            // Tab, Shift+Tab, Enter and the space bar work among the controls
            // as in a dialog box.
            HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
            if (top && IsOurWindow(top) && IsDialogMessageW(top, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const WindowEventQueue::Entry entry = queue_.Pop();
        eventGadget_ = entry.gadget;
        return entry.kind;
    }

    int EventGadget() override { return eventGadget_; }

    void OpenUrl(const std::string& url) override
    {
        ShellExecuteW(nullptr, L"open", Widen(url).c_str(), L"", L"", SW_SHOWNORMAL);
    }

    void Release()
    {
        for (auto& entry : windows_) {
            if (IsWindow(entry.second)) DestroyWindow(entry.second);
        }
        windows_.clear();
        gadgets_.clear();
        current_ = nullptr;
        for (auto& entry : images_) RetireBitmap(*entry.second);
        images_.clear();
        for (HBITMAP bitmap : retired_) DeleteObject(bitmap);
        retired_.clear();
        if (font_) DeleteObject(font_);
        font_ = nullptr;
        while (!queue_.Empty()) queue_.Pop();
    }

    // The dialog window's procedure: gadget notifications and the close
    // request become events.
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        queued_ = false;
        const LRESULT result = Dispatch(window, message, wParam, lParam);
        if (queued_) {
            // A message sent from another thread is handled inside the wait's
            // GetMessageW, which returns only for a posted one: post one.
            PostMessageW(window, WM_NULL, 0, 0);
        }
        return result;
    }

private:
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_COMMAND: {
            // Esc, which the dialog-box keyboard handling turns into the cancel
            // command: a close request, as from the close box.
            if (LOWORD(wParam) == IDCANCEL) {
                Queue(WindowEvent::CloseWindow);
                return 0;
            }
            const int gadget = static_cast<int>(LOWORD(wParam)) - kFirstControlId;
            const Gadget* g = Find(gadget);
            if (g && (g->kind == GadgetKind::Button || g->kind == GadgetKind::CheckBox) &&
                HIWORD(wParam) == BN_CLICKED) {
                Queue(WindowEvent::Gadget, gadget);
            }
            return 0;
        }
        case WM_HSCROLL:
            // Every notification of the slider: a drag step, a key, the wheel, the end of either.
            for (const auto& entry : gadgets_) {
                if (entry.second.control == reinterpret_cast<HWND>(lParam) &&
                    entry.second.kind == GadgetKind::TrackBar) {
                    Queue(WindowEvent::Gadget, entry.first);
                }
            }
            return 0;
        case DM_GETDEFID:
            for (const auto& entry : gadgets_) {
                if (entry.second.defaultButton && GetParent(entry.second.control) == window) {
                    return MAKELRESULT(kFirstControlId + entry.first, DC_HASDEFID);
                }
            }
            return 0;
        case WM_CLOSE:
            // The window stays; the program decides what a close request means.
            Queue(WindowEvent::CloseWindow);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    void Queue(WindowEvent kind, int gadget = 0)
    {
        queue_.Push(kind, gadget);
        queued_ = true;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (gInstance) return gInstance->Handle(window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }

    bool Prepare()
    {
        if (prepared_) return true;
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
        InitCommonControlsEx(&controls);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = Procedure;
        cls.hInstance = instance;
        cls.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        cls.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        cls.lpszClassName = kDialogClass;
        if (!RegisterClassExW(&cls)) return false;
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            font_ = CreateFontIndirectW(&metrics.lfMessageFont);
        }
        gInstance = this;
        prepared_ = true;
        return true;
    }

    HWND MakeControl(int gadget, GadgetKind kind, const wchar_t* cls, const std::wstring& text, DWORD style, int x,
                     int y, int w, int h)
    {
        if (!current_ || !IsWindow(current_)) return nullptr;
        auto old = gadgets_.find(gadget);
        if (old != gadgets_.end()) {
            DestroyWindow(old->second.control);
            gadgets_.erase(old);
        }
        HWND control = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, Pixels(x), Pixels(y),
                                       Pixels(w), Pixels(h), current_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + gadget)),
                                       GetModuleHandleW(nullptr), nullptr);
        if (!control) return nullptr;
        if (font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        Gadget g;
        g.kind = kind;
        g.control = control;
        gadgets_[gadget] = g;
        return control;
    }

    Gadget* Find(int gadget)
    {
        auto it = gadgets_.find(gadget);
        return it == gadgets_.end() ? nullptr : &it->second;
    }

    Image* FindImage(int image)
    {
        auto it = images_.find(image);
        return it == images_.end() ? nullptr : it->second.get();
    }

    bool IsOurWindow(HWND window) const
    {
        for (const auto& entry : windows_)
            if (entry.second == window) return true;
        return false;
    }

    // An image gadget may still show the bitmap: it goes with the gadgets.
    void RetireBitmap(Image& image)
    {
        if (image.bitmap) retired_.push_back(image.bitmap);
        image.bitmap = nullptr;
    }

    void CloseWindow(int window)
    {
        auto it = windows_.find(window);
        if (it == windows_.end()) return;
        if (IsWindow(it->second)) DestroyWindow(it->second);
        if (current_ == it->second) current_ = nullptr;
        windows_.erase(it);
    }

    bool prepared_ = false;
    HFONT font_ = nullptr;
    HWND current_ = nullptr;
    std::map<int, HWND> windows_;
    std::map<int, Gadget> gadgets_;
    std::map<int, std::unique_ptr<Image>> images_;
    std::vector<HBITMAP> retired_;
    WindowEventQueue queue_;
    bool queued_ = false; // the message being handled raised an event
    int eventGadget_ = 0;
};

Win32Gadgets& Instance()
{
    static Win32Gadgets gadgets;
    return gadgets;
}

} // namespace

// The icon comes from the program's own resources.
Gadgets& NativeGadgetsBackend(const std::vector<FileBytes>&)
{
    return Instance();
}

void ReleaseGadgets()
{
    Instance().Release();
}

} // namespace platform
