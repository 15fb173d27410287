// Reporting failures that change what the user gets, on standard error.
#pragma once

namespace platform {

// Writes "hollyvane-christmas: <message>\n" to standard error, printf-style.
// Callers report a failure once, as "what failed: why".
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, with ": " and strerror(errno) as it was on entry appended.
void LogErrno(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
