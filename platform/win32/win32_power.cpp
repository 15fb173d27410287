// The display's power on Windows: the console display state, sent to a hidden window of ours on a thread of its own.
#include "platform/backends.h"
#include "platform/log.h"
#include "platform/power.h"
#include "platform/threads.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <cstring>

namespace platform {

namespace {

// GUID_CONSOLE_DISPLAY_STATE: 0 the display is off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// The class of the window the notifications go to (the tests' host finds it by this name).
constexpr wchar_t kWindowClass[] = L"HollyvaneChristmasPower";

class Win32Power final : public Power {
public:
    bool DisplayOn() override
    {
        if (!started_.exchange(true)) Start();
        return on_.load(std::memory_order_relaxed);
    }

private:
    // The window lives on a thread of its own, so that the state arrives
    // whoever pumps (or does not pump) the scene's messages. The system
    // sends the present state at once on registration, then every change.
    void Start()
    {
        if (!StartDetachedThread([this] { Watch(this); }))
            Log("following the display's power: no thread can start (the display counts as on)");
    }

    static void Watch(Win32Power* self)
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Win32Power::Procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        // Hidden and never shown: a top-level window rather than a
        // message-only one, which receives every notification sent to it.
        HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                      nullptr, nullptr, instance, nullptr);
        if (window == nullptr) return;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (RegisterPowerSettingNotification(window, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE) == nullptr)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE && lParam != 0) {
            const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
            auto* self = reinterpret_cast<Win32Power*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self != nullptr && IsEqualGUID(setting->PowerSetting, kConsoleDisplayState) &&
                setting->DataLength >= sizeof(DWORD)) {
                DWORD state = 0;
                std::memcpy(&state, setting->Data, sizeof state);
                self->on_.store(state != 0, std::memory_order_relaxed);
            }
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::atomic<bool> started_{false};
    std::atomic<bool> on_{true};
};

} // namespace

Power& NativePowerBackend()
{
    // Never destroyed: its thread may still run while the process exits.
    static Win32Power* power = new Win32Power;
    return *power;
}

} // namespace platform
