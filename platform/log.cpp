// Reporting failures on standard error, one line each.
#include "platform/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr const char* kProgramName = "hollyvane-christmas";

// One line built whole and written with one call, so that lines from
// several threads never interleave.
void WriteLine(const char* format, va_list args, const char* reason)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    std::string line = std::string(kProgramName) + ": " + message;
    if (reason) line += std::string(": ") + reason;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(format, args, nullptr);
    va_end(args);
}

void LogErrno(const char* format, ...)
{
    const int error = errno;
    va_list args;
    va_start(args, format);
    WriteLine(format, args, std::strerror(error));
    va_end(args);
}

} // namespace platform
