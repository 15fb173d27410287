/* Holds a file open as a running program holds its own image: in the Windows tests, a copy of the screen saver that an installer cannot end. */
/*
 * hv-hold-file FILE READY
 *
 * Opens FILE for reading, sharing it for reading only (no writer, no
 * deletion), writes "held" to READY and keeps it so until it is killed.
 * Writes a line starting "error" to READY when the file cannot be opened.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: hv-hold-file FILE READY\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    FILE* ready = _wfopen(argv[2], L"w");
    if (!ready) return 2;
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(ready, "error %lu\n", (unsigned long)GetLastError());
        fclose(ready);
        return 1;
    }
    fprintf(ready, "held\n");
    fclose(ready);
    for (;;) Sleep(1000);
}
