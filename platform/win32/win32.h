// The Win32 headers as the Windows backends include them, without the macros that clash with the runtime's names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The runtime's own operations share these names; the backends call the
// wide-character functions by their full names.
#undef CreateDirectory
#undef DrawText
#undef LoadImage
#undef GetClassName
#undef ReplaceFile

#include <string>

namespace platform {

// UTF-8 to UTF-16 and back, for the wide-character Win32 calls.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
// Takes note of a request to end, as the console's control events do
// (platform/termination.h): the mode loop and the event waits see it.
void NoteTerminationRequest();
// The access list that lets the local Users group modify a folder and every
// file and folder in it (an entry they inherit): dacl with that entry added,
// to be freed with LocalFree; null when dacl lets them already (a null dacl
// lets everybody do everything) or the list cannot be made.
PACL AclSharedWithUsers(PACL dacl);
// The system's words for an error code ("Access is denied"), without the full stop and line break.
std::string ErrorText(DWORD code);

} // namespace platform
