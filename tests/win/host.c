/* A screen-saver host for the Windows tests: the preview in a pane of its own, the dialog's and the scene's windows driven as the system drives them, a folder's access list. */
/*
 * hv-preview-host preview SAVER REPORT ACTION [HOLD-MS] [ARGUMENT]
 *
 * Opens a window whose client area is 480 x 360 pixels and starts
 * SAVER /p <the window's handle in decimal> (or SAVER /p ARGUMENT when
 * ARGUMENT is given). Once the saver has put a child window into the pane
 * and its place has stayed the same for a second (or after 20 seconds
 * without a child), it writes each place the child had before as "moved
 * ...", each child's class, position and size to REPORT, then the line
 * "ready", and keeps the pane up for HOLD-MS
 * milliseconds (default 1000). Then ACTION: "close" posts WM_CLOSE to every
 * child, "destroy" destroys the pane, "none" leaves both alone. Last it
 * waits up to 15 seconds for the saver to end and writes "exit <code> after
 * <ms> ms" or "running" (the saver is then stopped). Lines starting "error" report a
 * failure of the host itself.
 *
 * hv-preview-host window TITLE REPORT [close | escape | toggle | volume N | end]
 *
 * Waits up to 20 seconds for a top-level window of that title, writes the
 * size of its client area and each of its children's class, position, size,
 * check state (for buttons; -1 for other controls) and text, then "ready". Then "close" posts WM_CLOSE to it; "escape" posts
 * the Esc key to its check box, as a key pressed while the box has the
 * focus; "toggle" clicks its check box; "volume N" moves its track bar to N as a drag ending there
 * would; "end" presses and releases the End key on the track bar; and the
 * children are listed again after any of these.
 *
 * hv-preview-host scene SAVER REPORT close | activate | endsession | screensave [HOLD-MS]
 *
 * Starts SAVER /s and waits up to 30 seconds for its window on the primary
 * display (the visible top-level window of the saver's process that holds
 * the point 0,0), writes "ready", keeps still for HOLD-MS milliseconds
 * (default 2000), then: "close" posts WM_CLOSE to that window; "activate"
 * shows a window of its own and makes it the active one, as a prompt popping
 * up would, and writes "prompt active=<0|1>"; "endsession" sends
 * WM_QUERYENDSESSION (writing "query <answer>") and WM_ENDSESSION; and
 * "screensave" sends WM_SYSCOMMAND SC_SCREENSAVE (writing "screensave
 * <answer>"), writes "running after 1500 ms" or "ended" 1.5 seconds later,
 * then posts WM_CLOSE. Last it waits up to 10 seconds for the saver and
 * writes "exit <code> after <ms> ms" (counted from the last message it
 * sent) or "running" (the saver is then stopped).
 *
 * hv-preview-host acl PATH REPORT
 *
 * Writes one line per entry of the access list of the file or folder:
 * "ace type=<allowed|denied|other> flags=0x.. mask=0x... sid=S-...", then "done".
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static FILE* report;

static LRESULT CALLBACK PaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

static BOOL CALLBACK CountChild(HWND child, LPARAM lParam)
{
    (void)child;
    ++*(int*)lParam;
    return TRUE;
}

static BOOL CALLBACK ReportChild(HWND child, LPARAM lParam)
{
    HWND pane = (HWND)lParam;
    wchar_t cls[128] = L"";
    RECT r;
    GetClassNameW(child, cls, 128);
    GetWindowRect(child, &r);
    MapWindowPoints(NULL, pane, (POINT*)&r, 2);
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

/*
 * Waits up to LIMIT milliseconds from SINCE for the saver to end and writes
 * "exit <code> after <ms> ms" (counted from SINCE), or "running" when it runs
 * on (it is then stopped). Closes the process's handles.
 */
static void ReportSaverEnd(PROCESS_INFORMATION* process, DWORD since, DWORD limit)
{
    while (WaitForSingleObject(process->hProcess, 0) == WAIT_TIMEOUT && GetTickCount() - since < limit) Pump(10);
    DWORD code = 0;
    if (WaitForSingleObject(process->hProcess, 0) == WAIT_TIMEOUT) {
        fprintf(report, "running\n");
        TerminateProcess(process->hProcess, 1);
    } else {
        GetExitCodeProcess(process->hProcess, &code);
        fprintf(report, "exit %lu after %lu ms\n", code, GetTickCount() - since);
    }
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
}

/* The first child's rectangle in the pane's client coordinates; all zero when there is none. */
static BOOL CALLBACK FirstChildRect(HWND child, LPARAM lParam)
{
    RECT* r = (RECT*)lParam;
    GetWindowRect(child, r);
    MapWindowPoints(NULL, GetParent(child), (POINT*)r, 2);
    return FALSE;
}

/*
 * Waits until the children's place has stayed the same for a second (at
 * most 10 seconds). Under wine the preview's child, a window of another
 * process drawn through Direct3D, now and then shows up for a moment at
 * its screen position taken as a position inside the pane, and wine puts
 * it back by itself; each place seen before the steady one is written as
 * "moved ...".
 */
static void SettleChildren(HWND pane)
{
    DWORD start = GetTickCount(), since = start;
    RECT last = {0}, now;
    EnumChildWindows(pane, FirstChildRect, (LPARAM)&last);
    while (GetTickCount() - since < 1000 && GetTickCount() - start < 10000) {
        Pump(50);
        memset(&now, 0, sizeof now);
        EnumChildWindows(pane, FirstChildRect, (LPARAM)&now);
        if (!EqualRect(&now, &last)) {
            fprintf(report, "moved after %lu ms from x=%ld y=%ld to x=%ld y=%ld\n", GetTickCount() - start, last.left,
                    last.top, now.left, now.top);
            last = now;
            since = GetTickCount();
        }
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
    MapWindowPoints(NULL, top, (POINT*)&r, 2);
    int checked = -1;
    if (wcscmp(cls, L"Button") == 0) checked = (int)SendMessageW(child, BM_GETCHECK, 0, 0);
    fprintf(report, "control class=%ls x=%ld y=%ld w=%ld h=%ld checked=%d text=%ls\n", cls, r.left, r.top,
            r.right - r.left, r.bottom - r.top, checked, text);
    return TRUE;
}

static BOOL CALLBACK FindControl(HWND child, LPARAM lParam)
{
    wchar_t cls[128] = L"";
    GetClassNameW(child, cls, 128);
    HWND* found = (HWND*)lParam;
    LONG style = GetWindowLongW(child, GWL_STYLE);
    /* found[0]: the check box; found[1]: the track bar. */
    if (wcscmp(cls, L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) found[0] = child;
    if (wcscmp(cls, L"msctls_trackbar32") == 0) found[1] = child;
    return TRUE;
}

static int InspectWindow(int argc, wchar_t** argv)
{
    const wchar_t* title = argv[2];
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
    } else if (argc > 4 && wcscmp(argv[4], L"escape") == 0 && controls[0]) {
        PostMessageW(controls[0], WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageW(controls[0], WM_KEYUP, VK_ESCAPE, (LPARAM)0xC0010001);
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
    if (argc > 4 && wcscmp(argv[4], L"close") != 0 && wcscmp(argv[4], L"escape") != 0) {
        Sleep(500);
        EnumChildWindows(top, ReportControl, (LPARAM)top);
        fprintf(report, "done\n");
    }
    fclose(report);
    return 0;
}

/* The saver's visible top-level window on the primary display, found by its process. */
struct Search {
    DWORD process;
    HWND found;
};

static BOOL CALLBACK FindSceneWindow(HWND window, LPARAM lParam)
{
    struct Search* search = (struct Search*)lParam;
    DWORD process = 0;
    RECT r;
    POINT origin = {0, 0};
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window) && GetWindowRect(window, &r) && PtInRect(&r, origin)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

static int DriveScene(int argc, wchar_t** argv)
{
    const wchar_t* action = argv[4];
    DWORD hold = argc > 5 ? (DWORD)wcstoul(argv[5], NULL, 10) : 2000;
    wchar_t commandLine[1024];
    swprintf(commandLine, 1024, L"\"%ls\" /s", argv[2]);
    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(report, "error cannot start the saver (%lu)\n", GetLastError());
        return 1;
    }
    struct Search search = {process.dwProcessId, NULL};
    DWORD start = GetTickCount();
    while (!search.found && GetTickCount() - start < 30000 &&
           WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        Pump(50);
        EnumWindows(FindSceneWindow, (LPARAM)&search);
    }
    HWND scene = search.found;
    if (!scene) {
        fprintf(report, "error no window of the saver\n");
    } else {
        fprintf(report, "ready\n");
        Pump(hold);
    }
    DWORD acted = GetTickCount();
    if (scene && wcscmp(action, L"close") == 0) {
        PostMessageW(scene, WM_CLOSE, 0, 0);
    } else if (scene && wcscmp(action, L"activate") == 0) {
        WNDCLASSEXW cls = {0};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = PaneProcedure;
        cls.hInstance = GetModuleHandleW(NULL);
        cls.lpszClassName = L"HvPrompt";
        RegisterClassExW(&cls);
        HWND prompt = CreateWindowExW(WS_EX_TOPMOST, cls.lpszClassName, L"A prompt", WS_OVERLAPPEDWINDOW, 100, 100, 300,
                                      200, NULL, NULL, cls.hInstance, NULL);
        ShowWindow(prompt, SW_SHOW);
        SetForegroundWindow(prompt);
        SetActiveWindow(prompt);
        acted = GetTickCount();
        fprintf(report, "prompt active=%d\n", GetForegroundWindow() == prompt ? 1 : 0);
    } else if (scene && wcscmp(action, L"endsession") == 0) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(scene, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 5000, &answer);
        fprintf(report, "query %lu\n", (unsigned long)answer);
        acted = GetTickCount();
        SendMessageTimeoutW(scene, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 5000, &answer);
    } else if (scene && wcscmp(action, L"screensave") == 0) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(scene, WM_SYSCOMMAND, SC_SCREENSAVE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        fprintf(report, "screensave %lu\n", (unsigned long)answer);
        Pump(1500);
        fprintf(report,
                WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT ? "running after 1500 ms\n" : "ended\n");
        PostMessageW(scene, WM_CLOSE, 0, 0);
        acted = GetTickCount();
    }
    ReportSaverEnd(&process, acted, 10000);
    fclose(report);
    return 0;
}

static int ReportAccess(const wchar_t* path)
{
    PACL dacl = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    DWORD error =
        GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, &dacl, NULL, &descriptor);
    if (error != ERROR_SUCCESS) {
        fprintf(report, "error reading the access list (%lu)\n", error);
        return 1;
    }
    if (!dacl) fprintf(report, "no access list\n");
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = NULL;
        if (!GetAce(dacl, i, (void**)&header)) continue;
        const char* type = "other";
        ACCESS_MASK mask = 0;
        PSID sid = NULL;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
            ACCESS_ALLOWED_ACE* ace = (ACCESS_ALLOWED_ACE*)header;
            type = header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allowed" : "denied";
            mask = ace->Mask;
            sid = &ace->SidStart;
        }
        wchar_t* text = NULL;
        if (sid) ConvertSidToStringSidW(sid, &text);
        fprintf(report, "ace type=%s flags=0x%02x mask=0x%06lx sid=%ls\n", type, header->AceFlags, (unsigned long)mask,
                text ? text : L"-");
        if (text) LocalFree(text);
    }
    fprintf(report, "done\n");
    LocalFree(descriptor);
    fclose(report);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5 && !(argc >= 4 && (wcscmp(argv[1], L"window") == 0 || wcscmp(argv[1], L"acl") == 0))) {
        fwprintf(stderr,
                 L"usage: %ls preview SAVER REPORT close|destroy|none [HOLD-MS] [ARGUMENT]\n"
                 L"       %ls window TITLE REPORT [close|escape|toggle|volume N|end]\n"
                 L"       %ls scene SAVER REPORT close|activate|endsession|screensave [HOLD-MS]\n"
                 L"       %ls acl PATH REPORT\n",
                 argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    report = _wfopen(argv[3], L"w");
    if (!report) return 2;
    setvbuf(report, NULL, _IONBF, 0);

    /* Windows are measured in real pixels, whatever the display's scaling. */
    SetProcessDPIAware();
    if (wcscmp(argv[1], L"window") == 0) return InspectWindow(argc, argv);
    if (wcscmp(argv[1], L"scene") == 0) return DriveScene(argc, argv);
    if (wcscmp(argv[1], L"acl") == 0) return ReportAccess(argv[2]);

    const wchar_t* saver = argv[2];
    const wchar_t* action = argv[4];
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
    if (children) SettleChildren(pane);
    EnumChildWindows(pane, ReportChild, (LPARAM)pane);
    fprintf(report, "ready\n");
    Pump(hold);

    if (wcscmp(action, L"close") == 0) {
        EnumChildWindows(pane, CloseChild, 0);
    } else if (wcscmp(action, L"destroy") == 0) {
        DestroyWindow(pane);
    }

    ReportSaverEnd(&process, GetTickCount(), 15000);
    if (IsWindow(pane)) DestroyWindow(pane);
    fclose(report);
    return 0;
}
