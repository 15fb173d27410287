// Checks, under wine, the access list the program gives the settings folder: a folder's own list with the Users entry added, and nothing added twice.
//
// hv-acl-check FOLDER REPORT
//
// Makes FOLDER, reads its access list and writes, one "<what> ace
// type=<allowed|denied|other> flags=0x.. mask=0x... sid=S-..." line per
// entry: "own" for the folder's list as the system made it, "built" for
// the list the program gives it, "again" for what the program makes of the
// built list, and "null" of no list at all ("<what> none" when it makes
// nothing). Wine keeps of a file's access list only what its Unix mode
// holds, so the list the program sets cannot be read back there; this is
// the list it sets.
#include "platform/win32/win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

namespace {

void WriteAcl(std::FILE* report, const char* what, PACL dacl)
{
    if (!dacl) {
        std::fprintf(report, "%s none\n", what);
        return;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        const char* type = "other";
        ACCESS_MASK mask = 0;
        PSID sid = nullptr;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
            auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            type = header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allowed" : "denied";
            mask = ace->Mask;
            sid = &ace->SidStart;
        }
        wchar_t* text = nullptr;
        if (sid) ConvertSidToStringSidW(sid, &text);
        std::fprintf(report, "%s ace type=%s flags=0x%02x mask=0x%06lx sid=%ls\n", what, type, header->AceFlags,
                     static_cast<unsigned long>(mask), text ? text : L"-");
        if (text) LocalFree(text);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: %ls FOLDER REPORT\n", argv[0]);
        return 2;
    }
    std::FILE* report = _wfopen(argv[2], L"w");
    if (!report) return 2;
    CreateDirectoryW(argv[1], nullptr);
    PACL own = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                              &own, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        std::fprintf(report, "error reading the access list (%lu)\n", error);
        std::fclose(report);
        return 1;
    }
    WriteAcl(report, "own", own);
    PACL built = platform::AclSharedWithUsers(own);
    WriteAcl(report, "built", built);
    PACL again = built ? platform::AclSharedWithUsers(built) : nullptr;
    WriteAcl(report, "again", again);
    PACL none = platform::AclSharedWithUsers(nullptr);
    WriteAcl(report, "null", none);
    for (PACL list : {built, again, none}) {
        if (list) LocalFree(list);
    }
    LocalFree(descriptor);
    std::fprintf(report, "done\n");
    std::fclose(report);
    return 0;
}
