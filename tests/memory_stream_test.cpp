// Tests of the memory stream: reads, writes, seeks, copies, Stat, Clone, interface queries and reference counts.
#include "imaging/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace platform;

constexpr std::int64_t kSize = 100;

std::vector<std::uint8_t> Numbered(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// Owns one reference and drops it at the end of the scope.
struct Stream {
    IStream* s;
    explicit Stream(IStream* stream) : s(stream) {}
    ~Stream()
    {
        if (s != nullptr) s->lpVtbl->Release(s);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    IStream* operator->() const { return s; }

    HRESULT SeekTo(std::int64_t position)
    {
        return s->lpVtbl->Seek(s, LARGE_INTEGER{position}, STREAM_SEEK_SET, nullptr);
    }
    std::int64_t Position()
    {
        ULARGE_INTEGER at{0};
        EXPECT_EQ(s->lpVtbl->Seek(s, LARGE_INTEGER{0}, STREAM_SEEK_CUR, &at), S_OK);
        return static_cast<std::int64_t>(at.QuadPart);
    }
};

TEST(MemoryStreamRead, Cases)
{
    struct Case {
        const char* name;
        std::int64_t from;
        ULONG count;
        bool nullDestination;
        HRESULT result;
        ULONG read;
    };
    const Case cases[] = {
        {"100 bytes at 40 before the end give the 40 left", 60, 100, false, S_OK, 40},
        {"a read at the end gives nothing", kSize, 100, false, S_FALSE, 0},
        {"a read beyond the end gives nothing", kSize + 10, 5, false, S_FALSE, 0},
        {"a read inside", 10, 20, false, S_OK, 20},
        {"zero count inside", 10, 0, false, S_OK, 0},
        {"zero count at the end", kSize, 0, false, S_OK, 0},
        {"null destination", 10, 5, true, STG_E_INVALIDPOINTER, 0},
    };
    const auto bytes = Numbered(kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(imaging::CreateMemoryStream(0, bytes.data(), kSize));
        ASSERT_EQ(s.SeekTo(c.from), S_OK);
        std::vector<std::uint8_t> into(200, 0xEE);
        ULONG read = 12345;
        EXPECT_EQ(s->lpVtbl->Read(s.s, c.nullDestination ? nullptr : into.data(), c.count, &read), c.result);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(s.Position(), c.from + c.read);
        for (ULONG i = 0; i < c.read; ++i) ASSERT_EQ(into[i], bytes[c.from + i]) << "byte " << i;
        EXPECT_EQ(into[c.read], 0xEE) << "wrote past what it reported";
        // The count out value is optional.
        EXPECT_EQ(s->lpVtbl->Read(s.s, into.data(), 1, nullptr), c.from + c.read < kSize ? S_OK : S_FALSE);
    }
}

TEST(MemoryStreamRead, APartialReadIsFollowedByAnEmptyOne)
{
    const auto bytes = Numbered(kSize);
    Stream s(imaging::CreateMemoryStream(0, bytes.data(), kSize));
    ASSERT_EQ(s.SeekTo(kSize - 40), S_OK);
    std::uint8_t into[100];
    ULONG read = 0;
    EXPECT_EQ(s->lpVtbl->Read(s.s, into, 100, &read), S_OK);
    EXPECT_EQ(read, 40u);
    EXPECT_EQ(s->lpVtbl->Read(s.s, into, 100, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
}

TEST(MemoryStreamSeek, Cases)
{
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::int64_t from;
        std::int64_t move;
        DWORD origin;
        HRESULT result;
        std::int64_t position; // after the seek
    };
    const Case cases[] = {
        {"to -1 from the start", 50, -1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 50},
        {"10 beyond the end", 50, 10, STREAM_SEEK_END, S_OK, kSize + 10},
        {"back from the end", 0, -30, STREAM_SEEK_END, S_OK, kSize - 30},
        {"before the start from the end", 0, -kSize - 1, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 0},
        {"back from the current position", 50, -5, STREAM_SEEK_CUR, S_OK, 45},
        {"before the start from the current position", 50, -51, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 50},
        {"far beyond the end from the start", 0, kLargest, STREAM_SEEK_SET, S_OK, kLargest},
        {"past the largest position", 10, kLargest, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 10},
        {"unknown origin", 50, 0, 3, STG_E_INVALIDFUNCTION, 50},
    };
    const auto bytes = Numbered(kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(imaging::CreateMemoryStream(0, bytes.data(), kSize));
        ASSERT_EQ(s.SeekTo(c.from), S_OK);
        ULARGE_INTEGER reported{777};
        EXPECT_EQ(s->lpVtbl->Seek(s.s, LARGE_INTEGER{c.move}, c.origin, &reported), c.result);
        EXPECT_EQ(reported.QuadPart, c.result == S_OK ? static_cast<std::uint64_t>(c.position) : 777u);
        EXPECT_EQ(s.Position(), c.position);
    }
}

TEST(MemoryStreamSeek, AReadBeyondTheEndAfterASeekThereGivesNothing)
{
    const auto bytes = Numbered(kSize);
    Stream s(imaging::CreateMemoryStream(0, bytes.data(), kSize));
    ASSERT_EQ(s->lpVtbl->Seek(s.s, LARGE_INTEGER{10}, STREAM_SEEK_END, nullptr), S_OK);
    std::uint8_t into[4];
    ULONG read = 9;
    EXPECT_EQ(s->lpVtbl->Read(s.s, into, 4, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
}

TEST(MemoryStreamWrite, Cases)
{
    struct Case {
        const char* name;
        std::int32_t writable;
        std::int64_t from;
        ULONG count;
        bool nullSource;
        HRESULT result;
        ULONG written;
    };
    const Case cases[] = {
        {"read-only", 0, 10, 5, false, STG_E_ACCESSDENIED, 0},
        {"read-only, null source", 0, 10, 5, true, STG_E_ACCESSDENIED, 0},
        {"read-only, zero count", 0, 10, 0, false, STG_E_ACCESSDENIED, 0},
        {"null source", 1, 10, 5, true, STG_E_INVALIDPOINTER, 0},
        {"zero count", 1, 10, 0, false, S_OK, 0},
        {"inside", 1, 10, 5, false, S_OK, 5},
        {"10 bytes 4 before the end", 1, kSize - 4, 10, false, STG_E_MEDIUMFULL, 4},
        {"at the end", 1, kSize, 3, false, STG_E_MEDIUMFULL, 0},
        {"beyond the end", 1, kSize + 7, 3, false, STG_E_MEDIUMFULL, 0},
    };
    const std::vector<std::uint8_t> source(16, 0xAB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = Numbered(kSize);
        Stream s(imaging::CreateMemoryStream(c.writable, bytes.data(), kSize));
        ASSERT_EQ(s.SeekTo(c.from), S_OK);
        ULONG written = 12345;
        EXPECT_EQ(s->lpVtbl->Write(s.s, c.nullSource ? nullptr : source.data(), c.count, &written), c.result);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(s.Position(), c.from + c.written);
        auto expected = Numbered(kSize);
        for (ULONG i = 0; i < c.written; ++i) expected[c.from + i] = 0xAB;
        EXPECT_EQ(bytes, expected);
    }
}

TEST(MemoryStreamCopyTo, Cases)
{
    struct Case {
        const char* name;
        std::int64_t from;
        std::uint64_t count;
        std::int32_t targetWritable;
        HRESULT result;
        std::uint64_t read;
        std::uint64_t written;
    };
    const Case cases[] = {
        {"inside", 10, 20, 1, S_OK, 20, 20},
        {"more than is left", 90, 50, 1, S_OK, 10, 10},
        {"beyond the end", kSize + 5, 50, 1, S_OK, 0, 0},
        {"into a read-only stream: the position still moves", 10, 20, 0, STG_E_ACCESSDENIED, 20, 0},
    };
    const auto bytes = Numbered(kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(imaging::CreateMemoryStream(0, bytes.data(), kSize));
        std::vector<std::uint8_t> targetBytes(64, 0);
        Stream target(imaging::CreateMemoryStream(c.targetWritable, targetBytes.data(), 64));
        ASSERT_EQ(s.SeekTo(c.from), S_OK);
        ULARGE_INTEGER read{999};
        ULARGE_INTEGER written{999};
        EXPECT_EQ(s->lpVtbl->CopyTo(s.s, target.s, ULARGE_INTEGER{c.count}, &read, &written), c.result);
        EXPECT_EQ(read.QuadPart, c.read);
        EXPECT_EQ(written.QuadPart, c.written);
        EXPECT_EQ(s.Position(), c.from + static_cast<std::int64_t>(c.read));
        for (std::uint64_t i = 0; i < c.written; ++i) ASSERT_EQ(targetBytes[i], bytes[c.from + i]);
    }
}

TEST(MemoryStreamCopyTo, ANullTargetIsRefusedWithBothCountsZero)
{
    const auto bytes = Numbered(kSize);
    Stream s(imaging::CreateMemoryStream(0, bytes.data(), kSize));
    ULARGE_INTEGER read{999};
    ULARGE_INTEGER written{999};
    EXPECT_EQ(s->lpVtbl->CopyTo(s.s, nullptr, ULARGE_INTEGER{10}, &read, &written), STG_E_INVALIDPOINTER);
    EXPECT_EQ(read.QuadPart, 0u);
    EXPECT_EQ(written.QuadPart, 0u);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s->lpVtbl->CopyTo(s.s, nullptr, ULARGE_INTEGER{10}, nullptr, nullptr), STG_E_INVALIDPOINTER);
}

TEST(MemoryStreamStat, ReportsTypeSizeAndModeAndNothingElse)
{
    const auto bytes = Numbered(kSize);
    for (std::int32_t writable : {0, 1}) {
        SCOPED_TRACE(writable);
        auto copy = bytes;
        Stream s(imaging::CreateMemoryStream(writable, copy.data(), kSize));
        ASSERT_EQ(s.SeekTo(30), S_OK);
        for (DWORD flags : {STATFLAG_DEFAULT, STATFLAG_NONAME}) {
            STATSTG record;
            std::memset(&record, 0xFF, sizeof record);
            ASSERT_EQ(s->lpVtbl->Stat(s.s, &record, flags), S_OK);
            EXPECT_EQ(record.pwcsName, nullptr);
            EXPECT_EQ(record.type, STGTY_STREAM);
            EXPECT_EQ(record.cbSize.QuadPart, static_cast<std::uint64_t>(kSize));
            EXPECT_EQ(record.grfMode, writable != 0 ? STGM_READWRITE : STGM_READ);
            EXPECT_EQ(record.mtime.dwLowDateTime | record.mtime.dwHighDateTime | record.ctime.dwLowDateTime |
                          record.atime.dwHighDateTime | record.grfLocksSupported | record.grfStateBits |
                          record.clsid.data1 | record.reserved,
                      0u);
        }
        EXPECT_EQ(s->lpVtbl->Stat(s.s, nullptr, 0), STG_E_INVALIDPOINTER);
    }
}

TEST(MemoryStreamClone, StartsWhereTheOriginalWasAndThenMovesOnItsOwn)
{
    const auto bytes = Numbered(1000);
    IStream* original = imaging::CreateMemoryStream(0, bytes.data(), 1000);
    Stream keep(original);
    ASSERT_EQ(keep.SeekTo(300), S_OK);

    IStream* clonePointer = nullptr;
    ASSERT_EQ(original->lpVtbl->Clone(original, &clonePointer), S_OK);
    ASSERT_NE(clonePointer, nullptr);
    ASSERT_NE(clonePointer, original);
    Stream clone(clonePointer);
    EXPECT_EQ(clone.Position(), 300);
    EXPECT_EQ(clone->lpVtbl->AddRef(clone.s), 2u); // its own count started at 1
    EXPECT_EQ(clone->lpVtbl->Release(clone.s), 1u);

    std::uint8_t into[10];
    ULONG read = 0;
    ASSERT_EQ(clone->lpVtbl->Read(clone.s, into, 10, &read), S_OK);
    EXPECT_EQ(into[0], bytes[300]);
    EXPECT_EQ(clone.Position(), 310);
    EXPECT_EQ(keep.Position(), 300);

    // Dropping the original leaves the clone working (ASan reports a freed object otherwise).
    EXPECT_EQ(original->lpVtbl->Release(original), 0u);
    keep.s = nullptr;
    ASSERT_EQ(clone->lpVtbl->Read(clone.s, into, 10, &read), S_OK);
    EXPECT_EQ(into[0], bytes[310]);
    EXPECT_EQ(clone->lpVtbl->Clone(clone.s, nullptr), STG_E_INVALIDPOINTER);
}

TEST(MemoryStreamQueryInterface, Cases)
{
    // IPersist, a real identifier this stream does not offer, and one differing from IStream in its last byte.
    constexpr IID kIPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    constexpr IID kNearIStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47}};
    struct Case {
        const char* name;
        IID iid;
        bool offered;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, true},      {"ISequentialStream", IID_ISequentialStream, true},
        {"IStream", IID_IStream, true},        {"IPersist", kIPersist, false},
        {"near IStream", kNearIStream, false},
    };
    const auto bytes = Numbered(kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(imaging::CreateMemoryStream(0, bytes.data(), kSize));
        void* out = &out; // anything non-null
        const HRESULT result = s->lpVtbl->QueryInterface(s.s, c.iid, &out);
        if (c.offered) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(out, s.s);
            EXPECT_EQ(s->lpVtbl->Release(s.s), 1u) << "the query added exactly one reference";
        } else {
            EXPECT_EQ(result, E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(s->lpVtbl->AddRef(s.s), 2u) << "a refused query added no reference";
            s->lpVtbl->Release(s.s);
        }
    }
}

TEST(MemoryStreamReferences, CountsUpAndDownToZero)
{
    const auto bytes = Numbered(kSize);
    IStream* s = imaging::CreateMemoryStream(0, bytes.data(), kSize);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lpVtbl->AddRef(s), 2u);
    EXPECT_EQ(s->lpVtbl->AddRef(s), 3u);
    EXPECT_EQ(s->lpVtbl->Release(s), 2u);
    EXPECT_EQ(s->lpVtbl->Release(s), 1u);
    EXPECT_EQ(s->lpVtbl->Release(s), 0u); // freed here; the buffer stays the caller's
    EXPECT_EQ(bytes, Numbered(kSize));
}

TEST(MemoryStreamReferences, ReferencesTakenAndDroppedOnManyThreadsBalance)
{
    const auto bytes = Numbered(kSize);
    IStream* s = imaging::CreateMemoryStream(0, bytes.data(), kSize);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([s] {
            for (int i = 0; i < 20000; ++i) {
                s->lpVtbl->AddRef(s);
                s->lpVtbl->Release(s);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(s->lpVtbl->Release(s), 0u);
}

TEST(MemoryStreamUnsupported, SizeChangesCommitRevertAndLocksAreNotOffered)
{
    const auto bytes = Numbered(kSize);
    Stream s(imaging::CreateMemoryStream(1, const_cast<std::uint8_t*>(bytes.data()), kSize));
    const IStreamVtbl& t = *s->lpVtbl;
    EXPECT_EQ(t.SetSize(s.s, ULARGE_INTEGER{10}), E_NOTIMPL);
    EXPECT_EQ(t.Commit(s.s, 0), E_NOTIMPL);
    EXPECT_EQ(t.Revert(s.s), E_NOTIMPL);
    EXPECT_EQ(t.LockRegion(s.s, ULARGE_INTEGER{0}, ULARGE_INTEGER{10}, 1), E_NOTIMPL);
    EXPECT_EQ(t.UnlockRegion(s.s, ULARGE_INTEGER{0}, ULARGE_INTEGER{10}, 1), E_NOTIMPL);
    STATSTG record;
    ASSERT_EQ(t.Stat(s.s, &record, 0), S_OK);
    EXPECT_EQ(record.cbSize.QuadPart, static_cast<std::uint64_t>(kSize));
}

} // namespace
