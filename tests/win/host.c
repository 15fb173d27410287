/* A screen-saver host for the Windows tests: starts the saver's preview in a 480 x 360 pane, lists its windows, then ends it. */
/*
 * hv-preview-host preview SAVER REPORT ACTION [HOLD-MS] [ARGUMENT]
 *
 * Opens a window whose client area is 480 x 360 pixels and starts
 * SAVER /p <the window's handle in decimal> (or SAVER /p ARGUMENT when
 * ARGUMENT is given). Once the saver has put a child window into the pane
 * (or after 20 seconds), it writes each child's class, position and size to
 * REPORT, then the line "ready", and keeps the pane up for HOLD-MS
 * milliseconds (default 1000). Then ACTION: "close" posts WM_CLOSE to every
 * child, "destroy" destroys the pane, "none" leaves both alone. Last it
 * waits up to 15 seconds for the saver to end and writes "exit <code>" or
 * "running" (the saver is then stopped). Lines starting "error" report a
 * failure of the host itself.
 *
 * hv-preview-host window TITLE REPORT [close | toggle | volume N | end]
 *
 * Waits up to 20 seconds for a top-level window of that title, writes the
 * size of its client area and each of its children's class, text, position
 * and size, then "ready". Then "close" posts WM_CLOSE to it; "toggle" clicks
 * its check box; "volume N" moves its track bar to N as a drag ending there
 * would; "end" presses and releases the End key on the track bar; and the
 * children are listed again after any of these.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static FILE *report;

static LRESULT CALLBACK PaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

static BOOL CALLBACK CountChild(HWND child, LPARAM lParam)
{
    (void)child;
    ++*(int *)lParam;
    return TRUE;
}

static BOOL CALLBACK ReportChild(HWND child, LPARAM lParam)
{
    HWND pane = (HWND)lParam;
    wchar_t cls[128] = L"";
    RECT r;
    GetClassNameW(child, cls, 128);
    GetWindowRect(child, &r);
    MapWindowPoints(NULL, pane, (POINT *)&r, 2);
    fprintf(report, "child class=%ls parent=%s x=%ld y=%ld w=%ld h=%ld visible=%d\n", cls,
            GetParent(child) == pane ? "pane" : "other", r.left, r.top, r.right - r.left, r.bottom - r.top,
            IsWindowVisible(child) ? 1 : 0);
    return TRUE;
}

static BOOL CALLBACK CloseChild(HWND child, LPARAM lParam)
{
    (void)lParam;
    PostMessageW(child, WM_CLOSE, 0, 0);
    return TRUE;
}

/* Dispatches messages for about the given time. */
static void Pump(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
}

static BOOL CALLBACK ReportControl(HWND child, LPARAM lParam)
{
    HWND top = (HWND)lParam;
    wchar_t cls[128] = L"", text[256] = L"";
    RECT r;
    GetClassNameW(child, cls, 128);
    GetWindowTextW(child, text, 256);
    GetWindowRect(child, &r);
    MapWindowPoints(NULL, top, (POINT *)&r, 2);
    fprintf(report, "control class=%ls x=%ld y=%ld w=%ld h=%ld text=%ls\n", cls, r.left, r.top, r.right - r.left,
            r.bottom - r.top, text);
    return TRUE;
}

static BOOL CALLBACK FindControl(HWND child, LPARAM lParam)
{
    wchar_t cls[128] = L"";
    GetClassNameW(child, cls, 128);
    HWND *found = (HWND *)lParam;
    LONG style = GetWindowLongW(child, GWL_STYLE);
    /* found[0]: the check box; found[1]: the track bar. */
    if (wcscmp(cls, L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) found[0] = child;
    if (wcscmp(cls, L"msctls_trackbar32") == 0) found[1] = child;
    return TRUE;
}

static int InspectWindow(int argc, wchar_t **argv)
{
    const wchar_t *title = argv[2];
    HWND top = NULL;
    DWORD start = GetTickCount();
    while (!(top = FindWindowW(NULL, title)) && GetTickCount() - start < 20000) Sleep(50);
    if (!top) {
        fprintf(report, "error no window titled %ls\n", title);
        return 1;
    }
    Sleep(500);
    RECT client, outer;
    GetClientRect(top, &client);
    GetWindowRect(top, &outer);
    fprintf(report, "window client w=%ld h=%ld outer x=%ld y=%ld w=%ld h=%ld screen w=%d h=%d\n", client.right,
            client.bottom, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EnumChildWindows(top, ReportControl, (LPARAM)top);
    fprintf(report, "ready\n");
    HWND controls[2] = {NULL, NULL};
    EnumChildWindows(top, FindControl, (LPARAM)controls);
    if (argc > 4 && wcscmp(argv[4], L"close") == 0) {
        PostMessageW(top, WM_CLOSE, 0, 0);
    } else if (argc > 4 && wcscmp(argv[4], L"toggle") == 0 && controls[0]) {
        SendMessageW(controls[0], BM_CLICK, 0, 0);
    } else if (argc > 5 && wcscmp(argv[4], L"volume") == 0 && controls[1]) {
        int position = _wtoi(argv[5]);
        SendMessageW(controls[1], TBM_SETPOS, TRUE, position);
        SendMessageW(top, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), (LPARAM)controls[1]);
        SendMessageW(top, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), (LPARAM)controls[1]);
    } else if (argc > 4 && wcscmp(argv[4], L"end") == 0 && controls[1]) {
        /* The track bar's own keyboard handling moves it and tells the dialog. */
        SendMessageW(controls[1], WM_KEYDOWN, VK_END, 0x014F0001);
        SendMessageW(controls[1], WM_KEYUP, VK_END, (LPARAM)0xC14F0001);
    }
    if (argc > 4 && wcscmp(argv[4], L"close") != 0) {
        Sleep(500);
        EnumChildWindows(top, ReportControl, (LPARAM)top);
        fprintf(report, "done\n");
    }
    fclose(report);
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 5 && !(argc >= 4 && wcscmp(argv[1], L"window") == 0)) {
        fwprintf(stderr, L"usage: %ls preview SAVER REPORT close|destroy|none [HOLD-MS] [ARGUMENT]\n"
                         L"       %ls window TITLE REPORT [close]\n", argv[0], argv[0]);
        return 2;
    }
    report = _wfopen(argv[3], L"w");
    if (!report) return 2;
    setvbuf(report, NULL, _IONBF, 0);

    /* Windows are measured in real pixels, whatever the display's scaling. */
    SetProcessDPIAware();
    if (wcscmp(argv[1], L"window") == 0) return InspectWindow(argc, argv);

    const wchar_t *saver = argv[2];
    const wchar_t *action = argv[4];
    DWORD hold = argc > 5 ? (DWORD)wcstoul(argv[5], NULL, 10) : 1000;

    WNDCLASSEXW cls = {0};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = PaneProcedure;
    cls.hInstance = GetModuleHandleW(NULL);
    cls.hbrBackground = (HBRUSH)GetStockObject(DKGRAY_BRUSH);
    cls.lpszClassName = L"HvPreviewHost";
    RegisterClassExW(&cls);
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT outer = {0, 0, 480, 360};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND pane = CreateWindowExW(0, cls.lpszClassName, L"Preview host", style, 40, 40, outer.right - outer.left,
                                outer.bottom - outer.top, NULL, NULL, cls.hInstance, NULL);
    if (!pane) {
        fprintf(report, "error cannot create the pane\n");
        return 1;
    }
    ShowWindow(pane, SW_SHOW);
    UpdateWindow(pane);
    RECT client;
    GetClientRect(pane, &client);
    fprintf(report, "pane w=%ld h=%ld\n", client.right, client.bottom);

    wchar_t commandLine[1024];
    if (argc > 6)
        swprintf(commandLine, 1024, L"\"%ls\" /p %ls", saver, argv[6]);
    else
        swprintf(commandLine, 1024, L"\"%ls\" /p %lld", saver, (long long)(INT_PTR)pane);
    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(report, "error cannot start the saver (%lu)\n", GetLastError());
        return 1;
    }

    /* Until the preview's window is there (and a little longer, for its first frames). */
    DWORD start = GetTickCount();
    int children = 0;
    while (children == 0 && GetTickCount() - start < 20000 &&
           WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        Pump(50);
        children = 0;
        EnumChildWindows(pane, CountChild, (LPARAM)&children);
    }
    Pump(children ? 500 : 0);
    EnumChildWindows(pane, ReportChild, (LPARAM)pane);
    fprintf(report, "ready\n");
    Pump(hold);

    if (wcscmp(action, L"close") == 0) {
        EnumChildWindows(pane, CloseChild, 0);
    } else if (wcscmp(action, L"destroy") == 0) {
        DestroyWindow(pane);
    }

    start = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT && GetTickCount() - start < 15000) Pump(20);
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        fprintf(report, "running\n");
        TerminateProcess(process.hProcess, 1);
    } else {
        GetExitCodeProcess(process.hProcess, &code);
        fprintf(report, "exit %lu\n", code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (IsWindow(pane)) DestroyWindow(pane);
    fclose(report);
    return 0;
}
