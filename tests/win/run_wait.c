/* Runs a command line, waits for it and reports its whole exit code: in the Windows tests, where wine hands a Unix parent only its low eight bits. */
/*
 * hv-run-wait REPORT COMMANDLINE
 *
 * Starts COMMANDLINE as it is given (no quoting added: NSIS's uninstaller,
 * for one, wants its "_?=" switch last and unquoted), waits for the process
 * and writes its exit code, in decimal, to REPORT; "error N" when it cannot
 * be started. Exits 0 once the report is written.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: hv-run-wait REPORT COMMANDLINE\n");
        return 2;
    }
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {0};
    DWORD code = 0;
    BOOL started = CreateProcessW(NULL, argv[2], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
    DWORD error = started ? 0 : GetLastError();
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    FILE* report = _wfopen(argv[1], L"w");
    if (!report) return 2;
    if (started) {
        fprintf(report, "%lu\n", (unsigned long)code);
    } else {
        fprintf(report, "error %lu\n", (unsigned long)error);
    }
    fclose(report);
    return 0;
}
