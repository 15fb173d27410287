// The memory stream: the fourteen IStream operations over a block of memory it does not own.
#include "imaging/memory_stream.h"

#include <cstring>
#include <new>

namespace imaging {
namespace {

using namespace platform;

MemoryStream* Self(IStream* stream)
{
    return static_cast<MemoryStream*>(stream);
}

HRESULT QueryInterface(IStream* self, const IID& iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_ISequentialStream && iid != IID_IStream) return E_NOINTERFACE;
    self->lpVtbl->AddRef(self);
    *object = self;
    return S_OK;
}

ULONG AddRef(IStream* self)
{
    return static_cast<ULONG>(Self(self)->referenceCount.fetch_add(1) + 1);
}

ULONG Release(IStream* self)
{
    // Only the value this decrement produced decides, so two threads can never both free the object.
    const std::int32_t left = Self(self)->referenceCount.fetch_sub(1) - 1;
    if (left == 0) delete Self(self);
    return static_cast<ULONG>(left);
}

HRESULT Read(IStream* self, void* destination, ULONG count, ULONG* countRead)
{
    MemoryStream* s = Self(self);
    HRESULT result = S_OK;
    ULONG n = 0;
    if (destination == nullptr) {
        result = STG_E_INVALIDPOINTER;
    } else if (count == 0) {
        result = S_OK;
    } else if (s->position >= s->size) {
        result = S_FALSE;
    } else {
        const std::int64_t left = s->size - s->position;
        n = left < count ? static_cast<ULONG>(left) : count;
        std::memcpy(destination, s->buffer + s->position, n);
        s->position += n;
    }
    if (countRead != nullptr) *countRead = n;
    return result;
}

HRESULT Write(IStream* self, const void* source, ULONG count, ULONG* countWritten)
{
    MemoryStream* s = Self(self);
    HRESULT result = S_OK;
    ULONG n = 0;
    if (s->writable == 0) {
        result = STG_E_ACCESSDENIED;
    } else if (source == nullptr) {
        result = STG_E_INVALIDPOINTER;
    } else if (count == 0) {
        result = S_OK;
    } else if (s->position >= s->size) {
        result = STG_E_MEDIUMFULL;
    } else {
        n = count;
        const std::int64_t left = s->size - s->position;
        if (count > left) {
            n = static_cast<ULONG>(left);
            result = STG_E_MEDIUMFULL;
        }
        // The source may be this very buffer (a copy from a clone), so the ranges may overlap.
        std::memmove(s->buffer + s->position, source, n);
        s->position += n;
    }
    if (countWritten != nullptr) *countWritten = n;
    return result;
}

HRESULT Seek(IStream* self, LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    MemoryStream* s = Self(self);
    std::int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = s->position;
        break;
    case STREAM_SEEK_END:
        base = s->size;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // A target past the largest position is refused like a negative one rather than wrapping.
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    s->position = target;
    if (newPosition != nullptr) newPosition->QuadPart = static_cast<std::uint64_t>(target);
    return S_OK;
}

HRESULT SetSize(IStream*, ULARGE_INTEGER)
{
    return E_NOTIMPL;
}

HRESULT CopyTo(IStream* self, IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* countRead,
               ULARGE_INTEGER* countWritten)
{
    MemoryStream* s = Self(self);
    if (countRead != nullptr) countRead->QuadPart = 0;
    if (countWritten != nullptr) countWritten->QuadPart = 0;
    if (target == nullptr) return STG_E_INVALIDPOINTER;

    const std::int64_t left = s->size - s->position;
    std::uint64_t n = count.QuadPart;
    if (left <= 0)
        n = 0;
    else if (n > static_cast<std::uint64_t>(left))
        n = static_cast<std::uint64_t>(left);

    if (countRead != nullptr) countRead->QuadPart = n;
    // Where nothing is left the start is clamped to the end, so no pointer is formed past the buffer.
    const std::int64_t start = left > 0 ? s->position : s->size;
    s->position += static_cast<std::int64_t>(n);

    ULONG written = 0;
    const HRESULT result =
        target->lpVtbl->Write(target, s->buffer + start, static_cast<ULONG>(n & 0xFFFFFFFFu), &written);
    if (countWritten != nullptr) countWritten->QuadPart = written;
    return result;
}

HRESULT Commit(IStream*, DWORD)
{
    return E_NOTIMPL;
}

HRESULT Revert(IStream*)
{
    return E_NOTIMPL;
}

HRESULT LockRegion(IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT UnlockRegion(IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT Stat(IStream* self, STATSTG* record, DWORD)
{
    if (record == nullptr) return STG_E_INVALIDPOINTER;
    const MemoryStream* s = Self(self);
    std::memset(record, 0, sizeof *record);
    record->type = STGTY_STREAM;
    record->cbSize.QuadPart = static_cast<std::uint64_t>(s->size);
    record->grfMode = s->writable != 0 ? STGM_READWRITE : STGM_READ;
    return S_OK;
}

HRESULT Clone(IStream* self, IStream** clone)
{
    if (clone == nullptr) return STG_E_INVALIDPOINTER;
    const MemoryStream* s = Self(self);
    auto* copy = new (std::nothrow) MemoryStream;
    if (copy == nullptr) {
        *clone = nullptr;
        return E_OUTOFMEMORY;
    }
    copy->lpVtbl = s->lpVtbl;
    copy->writable = s->writable;
    copy->buffer = s->buffer;
    copy->size = s->size;
    copy->position = s->position;
    *clone = copy;
    return S_OK;
}

constexpr IStreamVtbl kMemoryStreamTable = {
    QueryInterface, AddRef, Release, Read,       Write,        Seek, SetSize,
    CopyTo,         Commit, Revert,  LockRegion, UnlockRegion, Stat, Clone,
};

} // namespace

IStream* CreateMemoryStream(std::int32_t writable, const void* buffer, std::int64_t size)
{
    auto* stream = new (std::nothrow) MemoryStream;
    if (stream == nullptr) return nullptr;
    stream->lpVtbl = &kMemoryStreamTable;
    stream->writable = writable;
    // A read-only stream never writes through this pointer; a writable one was given writable memory.
    stream->buffer = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
    stream->size = size;
    stream->position = 0;
    return stream;
}

} // namespace imaging
