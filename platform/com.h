// Our own definitions of the few COM names the program's stream needs: status codes, interface identifiers and the IStream layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- Status codes ----

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;

constexpr HRESULT MakeStatus(std::uint32_t code)
{
    return static_cast<HRESULT>(code);
}

constexpr HRESULT S_OK = MakeStatus(0x00000000u);
constexpr HRESULT S_FALSE = MakeStatus(0x00000001u);
constexpr HRESULT E_NOTIMPL = MakeStatus(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeStatus(0x80004002u);
constexpr HRESULT E_POINTER = MakeStatus(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = MakeStatus(0x8007000Eu);
constexpr HRESULT STG_E_INVALIDFUNCTION = MakeStatus(0x80030001u);
constexpr HRESULT STG_E_ACCESSDENIED = MakeStatus(0x80030005u);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeStatus(0x80030009u);
constexpr HRESULT STG_E_MEDIUMFULL = MakeStatus(0x80030070u);

// A failure has the top bit set; S_FALSE counts as success.
constexpr bool Failed(HRESULT status)
{
    return status < 0;
}

// ---- Interface identifiers ----

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
using IID = GUID;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i]) return false;
    }
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0c733a30-2a1c-11ce-ade5-00aa0044773d}
constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// {0000000c-0000-0000-C000-000000000046}
constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- Values passed to and from a stream ----

struct LARGE_INTEGER {
    std::int64_t QuadPart;
};
struct ULARGE_INTEGER {
    std::uint64_t QuadPart;
};
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct STATSTG {
    char16_t* pwcsName; // never supplied by our streams
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    GUID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STGTY_LOCKBYTES = 3;
constexpr DWORD STGTY_PROPERTY = 4;

constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;

constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// ---- IStream ----

struct IStream;

// The operations of an IStream, in slot order: IUnknown (0-2), ISequentialStream (3-4), IStream (5-13).
struct IStreamVtbl {
    HRESULT (*QueryInterface)(IStream* self, const IID& iid, void** object);
    ULONG (*AddRef)(IStream* self);
    ULONG (*Release)(IStream* self);
    HRESULT (*Read)(IStream* self, void* destination, ULONG count, ULONG* countRead);
    HRESULT (*Write)(IStream* self, const void* source, ULONG count, ULONG* countWritten);
    HRESULT (*Seek)(IStream* self, LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition);
    HRESULT (*SetSize)(IStream* self, ULARGE_INTEGER newSize);
    HRESULT(*CopyTo)
    (IStream* self, IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* countRead, ULARGE_INTEGER* countWritten);
    HRESULT (*Commit)(IStream* self, DWORD flags);
    HRESULT (*Revert)(IStream* self);
    HRESULT (*LockRegion)(IStream* self, ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType);
    HRESULT (*UnlockRegion)(IStream* self, ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType);
    HRESULT (*Stat)(IStream* self, STATSTG* record, DWORD flags);
    HRESULT (*Clone)(IStream* self, IStream** clone);
};

static_assert(offsetof(IStreamVtbl, Read) == 3 * sizeof(void*), "ISequentialStream starts at slot 3");
static_assert(offsetof(IStreamVtbl, Seek) == 5 * sizeof(void*), "IStream's own operations start at slot 5");
static_assert(sizeof(IStreamVtbl) == 14 * sizeof(void*), "fourteen slots, nothing else");

// Every stream object starts with the pointer to its table of operations.
struct IStream {
    const IStreamVtbl* lpVtbl;
};

} // namespace platform
