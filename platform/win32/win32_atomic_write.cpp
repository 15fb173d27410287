// Small files on Windows, read without blocking and replaced whole: a temporary file, flushed, moved over the old one.
#include "platform/atomic_write.h"
#include "platform/termination.h"
#include "platform/win32/win32.h"

#include <algorithm>

namespace platform {

namespace {

// "<what> <path>: <the system's words for the last error>".
void Fail(ReplaceResult& result, const std::string& what, const std::string& path)
{
    result.reason = ErrorText(GetLastError());
    result.problem = what + " " + path + ": " + result.reason;
}

// Where the file's folder ends: after its last slash or backslash; 0 for a bare name.
std::size_t FolderLength(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// The temporary file and the lock file beside the file at path.
std::string Beside(const std::string& path, const char* suffix)
{
    const std::size_t folder = FolderLength(path);
    return path.substr(0, folder) + "." + path.substr(folder) + suffix;
}

// Writes all of bytes, however many calls the system takes for it.
bool WriteAll(HANDLE file, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT); // a file that takes nothing will never take the rest
            return false;
        }
        done += written;
    }
    return true;
}

// The lock that makes read, change and write one step against every other
// writer of the same file: a lock file beside it, open for nobody else,
// removed when it is closed. Another writer's lock is waited for half a
// second at most, and not once the program is asked to end: each writer
// holds it only to read, change and write a small file.
HANDLE LockFor(const std::string& path, ReplaceResult& result)
{
    const std::wstring name = Widen(Beside(path, ".lock"));
    for (int attempt = 0; attempt < 50 && !TerminationRequested(); ++attempt) {
        HANDLE lock = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (lock != INVALID_HANDLE_VALUE) return lock;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
        Sleep(10);
    }
    Fail(result, "locking", Beside(path, ".lock"));
    return INVALID_HANDLE_VALUE;
}

// Writes bytes to a new temporary file beside path and moves it over path.
// On failure before the move the temporary file is removed.
ReplaceResult WriteAndMove(const std::string& path, const SmallFile& current, const std::string& bytes)
{
    ReplaceResult result;
    const std::string temporaryName = Beside(path, ".new");
    const std::wstring temporary = Widen(temporaryName);
    // Only a writer holding the lock uses this name, so whatever has it now
    // was left by a crash.
    DeleteFileW(temporary.c_str());
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(result, "creating", temporaryName);
        return result;
    }
    if (!WriteAll(file, bytes)) {
        Fail(result, "writing", temporaryName);
    } else if (!FlushFileBuffers(file)) {
        Fail(result, "flushing", temporaryName);
    }
    CloseHandle(file);
    if (result.problem.empty()) {
        // A file that nobody may write kept that attribute: so does its new content.
        if (current.state == SmallFileState::Read && !current.writable) {
            SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_READONLY);
        }
        if (MoveFileExW(temporary.c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            result.written = true;
            return result;
        }
        Fail(result, "moving " + temporaryName + " over", path);
    }
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
    return result;
}

// The open file's bytes into file.bytes (Read), or what stopped it. The
// file may grow while it is read: never more than limit + 1 bytes are taken
// in, and more than limit is TooLarge.
void ReadWhole(HANDLE handle, std::size_t size, std::size_t limit, SmallFile& file)
{
    file.state = SmallFileState::Read;
    file.bytes.reserve(size);
    char buffer[65536];
    while (file.bytes.size() <= limit) {
        DWORD n = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - file.bytes.size()));
        if (!ReadFile(handle, buffer, wanted, &n, nullptr)) {
            file.state = SmallFileState::Unreadable;
            file.problem = ErrorText(GetLastError());
            return;
        }
        if (n == 0) break;
        file.bytes.append(buffer, n);
    }
    if (file.bytes.size() > limit) file.state = SmallFileState::TooLarge;
}

} // namespace

SmallFile ReadSmallFile(const std::string& path, std::size_t limit)
{
    SmallFile file;
    const std::wstring name = Widen(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return file;
        file.state = SmallFileState::Unreadable;
        file.problem = ErrorText(error);
        return file;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        file.state = SmallFileState::NotRegular;
        file.problem = "not a regular file";
        return file;
    }
    // Others may go on reading and writing it; a device or pipe is never read.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return file;
        file.state = SmallFileState::Unreadable;
        file.problem = ErrorText(error);
        return file;
    }
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        file.state = SmallFileState::NotRegular;
        file.problem = "not a regular file";
    } else if (!GetFileSizeEx(handle, &size)) {
        file.state = SmallFileState::Unreadable;
        file.problem = ErrorText(GetLastError());
    } else if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
        file.state = SmallFileState::TooLarge;
    } else {
        ReadWhole(handle, static_cast<std::size_t>(size.QuadPart), limit, file);
    }
    CloseHandle(handle);
    if (file.state == SmallFileState::TooLarge) file.problem = "larger than " + std::to_string(limit) + " bytes";
    if (file.state == SmallFileState::Read) {
        file.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
        file.mode = file.writable ? 0644 : 0444;
    } else {
        std::string().swap(file.bytes);
    }
    return file;
}

ReplaceResult ReplaceFile(const std::string& path, std::size_t limit, const FileEdit& edit)
{
    ReplaceResult result;
    if (path.empty()) {
        result.problem = result.reason = "no file named";
        return result;
    }
    HANDLE lock = LockFor(path, result);
    if (lock == INVALID_HANDLE_VALUE) return result;
    const SmallFile current = ReadSmallFile(path, limit);
    std::string replacement;
    if (current.state != SmallFileState::Read && current.state != SmallFileState::Missing) {
        result.problem = result.reason = current.problem;
    } else if (!edit(current, replacement, result.problem)) {
        result.reason = result.problem; // the edit said why, in few words
    } else if (current.state != SmallFileState::Read || replacement != current.bytes) {
        result = WriteAndMove(path, current, replacement);
    }
    CloseHandle(lock); // releases the lock and removes its file
    return result;
}

} // namespace platform
