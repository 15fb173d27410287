/* A stand-in for the system's power manager in the Windows tests: tells the saver that the display went off or came back. */
/*
 * hv-power-host off|on REPORT
 *
 * Waits up to 20 seconds for the saver's window of class
 * HollyvaneChristmasPower, writes a POWERBROADCAST_SETTING for the console
 * display state (0 off, 1 on) into the saver's process, as the system's own
 * delivery puts it there, and sends the window WM_POWERBROADCAST with
 * PBT_POWERSETTINGCHANGE and that setting. Writes "sent" to REPORT, or a
 * line starting "error".
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* GUID_CONSOLE_DISPLAY_STATE */
static const GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || (wcscmp(argv[1], L"off") != 0 && wcscmp(argv[1], L"on") != 0)) {
        fprintf(stderr, "usage: hv-power-host off|on REPORT\n");
        return 2;
    }
    FILE* report = _wfopen(argv[2], L"w");
    if (!report) return 2;
    HWND window = NULL;
    for (int i = 0; i < 200 && !window; ++i) {
        window = FindWindowW(L"HollyvaneChristmasPower", NULL);
        if (!window) Sleep(100);
    }
    if (!window) {
        fprintf(report, "error no power window\n");
        fclose(report);
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) {
        fprintf(report, "error OpenProcess %lu\n", GetLastError());
        fclose(report);
        return 1;
    }
    unsigned char setting[offsetof(POWERBROADCAST_SETTING, Data) + sizeof(DWORD)];
    POWERBROADCAST_SETTING header;
    memset(&header, 0, sizeof header);
    header.PowerSetting = kConsoleDisplayState;
    header.DataLength = sizeof(DWORD);
    memcpy(setting, &header, offsetof(POWERBROADCAST_SETTING, Data));
    DWORD state = wcscmp(argv[1], L"on") == 0 ? 1 : 0;
    memcpy(setting + offsetof(POWERBROADCAST_SETTING, Data), &state, sizeof state);
    void* remote = VirtualAllocEx(process, NULL, sizeof setting, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    SIZE_T written = 0;
    if (!remote || !WriteProcessMemory(process, remote, setting, sizeof setting, &written) ||
        written != sizeof setting) {
        fprintf(report, "error writing the setting %lu\n", GetLastError());
        fclose(report);
        return 1;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, (LPARAM)remote, SMTO_ABORTIFHUNG, 5000,
                             &result)) {
        fprintf(report, "error SendMessageTimeout %lu\n", GetLastError());
        fclose(report);
        return 1;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    fprintf(report, "sent\n");
    fclose(report);
    return 0;
}
