// Files and folders on Windows: the all-users application-data folder and its access for every user, sizes, directory creation.
#include "platform/files.h"
#include "platform/log.h"
#include "platform/win32/win32.h"

#include <aclapi.h>
#include <shlobj.h>

namespace platform {

namespace {

std::string StripTrailing(std::string path, const char* characters)
{
    while (path.size() > 1 && std::string(characters).find(path.back()) != std::string::npos) path.pop_back();
    return path;
}

// Read, write, run and delete: what Explorer calls "Modify".
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
// Handed down to the files and the folders inside.
constexpr BYTE kInheritedByAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Whether the access list already lets the group modify the folder and everything in it.
bool LetsModifyAll(ACL* dacl, PSID group)
{
    if (dacl == nullptr) return true; // no list at all: everybody may do everything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        if ((header->AceFlags & kInheritedByAll) != kInheritedByAll || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kModify) != kModify) continue;
        if (EqualSid(&allowed->SidStart, group)) return true;
    }
    return false;
}

} // namespace

PACL AclSharedWithUsers(PACL dacl)
{
    // The local Users group, S-1-5-32-545: every account of the machine.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                  &users)) {
        return nullptr;
    }
    PACL shared = nullptr;
    if (!LetsModifyAll(dacl, users)) {
        EXPLICIT_ACCESSW entry{};
        entry.grfAccessPermissions = kModify;
        entry.grfAccessMode = GRANT_ACCESS;
        entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        entry.Trustee.ptstrName = static_cast<LPWSTR>(users);
        if (SetEntriesInAclW(1, &entry, dacl, &shared) != ERROR_SUCCESS) shared = nullptr;
    }
    FreeSid(users);
    return shared;
}

void GiveSettingsFolderItsAccess(const std::string& path)
{
    const std::string folder = StripTrailing(path, "/\\");
    if (folder.empty()) return;
    std::wstring name = Widen(folder);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
        return;
    }
    if (PACL shared = AclSharedWithUsers(dacl)) {
        // Refused when this user may not change the folder's access (it is
        // another's, and this one no administrator): left as it is.
        SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, shared, nullptr);
        LocalFree(shared);
    }
    LocalFree(descriptor);
}

// On Windows the settings of every user live in the all-users application-data folder.
std::string UserConfigFolder()
{
    wchar_t folder[MAX_PATH] = {};
    std::string path;
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK) {
        path = Narrow(folder);
    }
    if (path.empty()) {
        static bool said = false;
        if (!said) {
            said = true;
            Log("no settings file: the system names no application-data folder");
        }
        return "";
    }
    if (path.back() != '\\') path += '\\';
    return path;
}

std::int64_t FileSize(const std::string& path)
{
    std::string p = StripTrailing(path, "/\\");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (p.empty() || !GetFileAttributesExW(Widen(p).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int CreateDirectory(const std::string& path)
{
    std::string p = StripTrailing(path, " /\\");
    if (p.empty()) return 0;
    // Missing parents are made on the way; a drive ("C:") or the start of a
    // network path is never created.
    for (std::size_t i = 1; i < p.size(); ++i) {
        if ((p[i] != '\\' && p[i] != '/') || p[i - 1] == '\\' || p[i - 1] == '/' || p[i - 1] == ':') continue;
        const std::wstring parent = Widen(p.substr(0, i));
        if (GetFileAttributesW(parent.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(parent.c_str(), nullptr);
    }
    return CreateDirectoryW(Widen(p).c_str(), nullptr) ? 1 : 0;
}

} // namespace platform
