// The embedded artwork and music meet what the scene, the preview and the dialog rely on.
#include "assets/catalogue.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using assets::Asset;

std::uint32_t Be32(const std::uint8_t* p)
{
    return (p[0] << 24u) | (p[1] << 16u) | (p[2] << 8u) | p[3];
}

struct Chunk {
    std::string type;
    std::uint32_t length;
    std::size_t offset; // of the length field
};

// Walks the chunks of a PNG asset; fails the test on any structural fault.
std::vector<Chunk> Chunks(const Asset& a)
{
    std::vector<Chunk> chunks;
    static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    EXPECT_GE(a.length, 8u);
    if (a.length < 8 || std::memcmp(a.start, signature, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return chunks;
    }
    std::size_t pos = 8;
    while (pos + 12 <= a.length) {
        std::uint32_t len = Be32(a.start + pos);
        if (pos + 12 + len > a.length) {
            ADD_FAILURE() << "chunk runs past the asset";
            break;
        }
        chunks.push_back({std::string(reinterpret_cast<const char*>(a.start + pos + 4), 4), len, pos});
        pos += 12 + len;
        if (chunks.back().type == "IEND") break;
    }
    EXPECT_EQ(pos, a.length) << "data after IEND, or no IEND";
    return chunks;
}

struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // RGBA, top-down
    const std::uint8_t* at(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Rgba Decode(const Asset& a)
{
    Rgba out;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, a.start, a.length);
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx, &ihdr) == 0) {
        std::size_t size = 0;
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        out.pixels.resize(size);
        if (spng_decode_image(ctx, out.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0) {
            out.width = static_cast<int>(ihdr.width);
            out.height = static_cast<int>(ihdr.height);
        }
    }
    spng_ctx_free(ctx);
    return out;
}

struct ImageCase {
    const char* name;
    Asset asset;
    int width, height;
    int colourType, bitDepth;
    bool trns;
    int paletteEntries; // 0: no palette, -1: any
};

TEST(EmbeddedImages, FormAndStructure)
{
    const ImageCase cases[] = {
        {"snowflake", assets::SnowflakeImage(), 256, 256, 3, 4, true, 8},
        {"room A", assets::RoomFrameA(), 2048, 1024, 6, 8, false, 0},
        {"room B", assets::RoomFrameB(), 2048, 1024, 6, 8, false, 0},
        {"backdrop", assets::NightBackdrop(), 2048, 1024, 3, 8, false, -1},
        {"clock face", assets::ClockFace(), 280, 280, 6, 8, false, 0},
        {"hour hand", assets::HourHand(), 40, 140, 6, 8, false, 0},
        {"minute hand", assets::MinuteHand(), 40, 140, 6, 8, false, 0},
        {"second hand", assets::SecondHand(), 40, 140, 6, 8, false, 0},
        {"logo", assets::LogoImage(), 512, 512, 3, 8, true, -1},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.asset.length, 0u);
        EXPECT_LT(c.asset.length, 10000000u);
        std::vector<Chunk> chunks = Chunks(c.asset);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_EQ(chunks.back().length, 0u);
        int iends = 0, plte = 0, trns = 0;
        std::uint32_t plteLength = 0;
        for (const Chunk& ch : chunks) {
            iends += ch.type == "IEND";
            if (ch.type == "PLTE") {
                ++plte;
                plteLength = ch.length;
            }
            trns += ch.type == "tRNS";
        }
        EXPECT_EQ(iends, 1);
        EXPECT_EQ(trns > 0, c.trns);
        const std::uint8_t* ihdr = c.asset.start + chunks.front().offset + 8;
        EXPECT_EQ(static_cast<int>(Be32(ihdr)), c.width);
        EXPECT_EQ(static_cast<int>(Be32(ihdr + 4)), c.height);
        EXPECT_EQ(ihdr[8], c.bitDepth);
        EXPECT_EQ(ihdr[9], c.colourType);
        EXPECT_EQ(ihdr[12], 0) << "interlaced";
        if (c.paletteEntries == 0) {
            EXPECT_EQ(plte, 0);
        } else if (c.paletteEntries > 0) {
            EXPECT_EQ(static_cast<int>(plteLength / 3), c.paletteEntries);
        }
        // Every image decodes completely.
        Rgba image = Decode(c.asset);
        EXPECT_EQ(image.width, c.width);
    }
}

TEST(EmbeddedImages, RoomFramesDifferOnlyInTheTreeAndShareTheirAlpha)
{
    Rgba a = Decode(assets::RoomFrameA()), b = Decode(assets::RoomFrameB());
    ASSERT_EQ(a.width, 2048);
    ASSERT_EQ(b.width, 2048);
    int differing = 0, litRedA = 0, litGreenB = 0;
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 2048; ++x) {
            const std::uint8_t *pa = a.at(x, y), *pb = b.at(x, y);
            ASSERT_EQ(pa[3], pb[3]) << "alpha differs at " << x << "," << y;
            if (std::memcmp(pa, pb, 3) != 0) {
                ++differing;
                ASSERT_TRUE(x <= 555 && y >= 371) << "frames differ outside the tree at " << x << "," << y;
            }
            litRedA += pa[0] == 255 && pa[1] == 0 && pa[2] == 0;
            litGreenB += pb[0] == 0 && pb[1] == 255 && pb[2] == 0;
        }
    }
    EXPECT_GT(differing, 0) << "the lights would not blink";
    EXPECT_GT(litRedA, 0);
    EXPECT_GT(litGreenB, 0);
}

TEST(EmbeddedImages, PanesAreClearAndTheRestOfTheRoomIsOpaque)
{
    Rgba room = Decode(assets::RoomFrameA());
    ASSERT_EQ(room.width, 2048);
    long clear = 0;
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 2048; ++x) {
            int alpha = room.at(x, y)[3];
            bool inWindow = x >= 1028 && x <= 1851 && y >= 246 && y <= 864;
            if (!inWindow) {
                ASSERT_EQ(alpha, 255) << "see-through wall at " << x << "," << y;
            }
            clear += alpha == 0;
        }
    }
    // The night must be seen through a good part of the window.
    EXPECT_GT(clear, 150000);
    // The four panes each have a clear middle.
    const int panes[4][2] = {{1250, 400}, {1650, 400}, {1250, 720}, {1650, 720}};
    for (auto& p : panes) EXPECT_EQ(room.at(p[0], p[1])[3], 0) << p[0] << "," << p[1];
}

TEST(EmbeddedImages, CalendarPageIsPlainWhiteWhereTheDateIsPainted)
{
    for (const Asset& asset : {assets::RoomFrameA(), assets::RoomFrameB()}) {
        Rgba room = Decode(asset);
        ASSERT_EQ(room.width, 2048);
        for (int y = 485; y < 485 + 139; ++y)
            for (int x = 660; x < 660 + 151; ++x) {
                const std::uint8_t* p = room.at(x, y);
                ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) << x << "," << y;
            }
    }
}

TEST(EmbeddedImages, BackdropIsOpaqueAndTheClockPartsAreCentred)
{
    Rgba backdrop = Decode(assets::NightBackdrop());
    ASSERT_EQ(backdrop.width, 2048);
    for (std::size_t i = 3; i < backdrop.pixels.size(); i += 4) ASSERT_EQ(backdrop.pixels[i], 255);

    // The dial is centred: opaque at the centre, clear in the corners.
    Rgba face = Decode(assets::ClockFace());
    ASSERT_EQ(face.width, face.height);
    EXPECT_EQ(face.at(140, 140)[3], 255);
    EXPECT_EQ(face.at(0, 0)[3], 0);
    EXPECT_EQ(face.at(279, 0)[3], 0);

    // Each hand points straight up from the pivot at the image centre: its
    // ink lies left-right symmetric about x 20 and mostly above y 70.
    for (const Asset& asset : {assets::HourHand(), assets::MinuteHand(), assets::SecondHand()}) {
        Rgba hand = Decode(asset);
        ASSERT_EQ(hand.width, 40);
        ASSERT_EQ(hand.height, 140);
        long above = 0, below = 0, left = 0, right = 0;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 40; ++x) {
                int alpha = hand.at(x, y)[3];
                (y < 70 ? above : below) += alpha;
                if (x < 20) left += alpha;
                if (x >= 20) right += alpha;
            }
        EXPECT_GT(above, 4 * below);
        EXPECT_NEAR(static_cast<double>(left), static_cast<double>(right), 0.1 * (left + right) + 255);
        EXPECT_GT(hand.at(20, 40)[3], 0) << "no ink on the centre line";
    }

    // The snowflake and the logo are square with a clear ground.
    Rgba flake = Decode(assets::SnowflakeImage()), logo = Decode(assets::LogoImage());
    EXPECT_EQ(flake.width, flake.height);
    EXPECT_EQ(logo.width, logo.height);
    EXPECT_EQ(flake.at(0, 0)[3], 0);
    EXPECT_EQ(logo.at(0, 0)[3], 0);
    EXPECT_GT(flake.at(128, 128)[3], 0);
}

TEST(EmbeddedImages, IconInEverySize)
{
    for (int size : assets::kIconSizes) {
        SCOPED_TRACE(size);
        Rgba icon = Decode(assets::ProgramIcon(size));
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<std::uint32_t>(p[3]) << 24u);
}

TEST(EmbeddedMusic, EveryTrackIsOneCompleteMonoOggVorbisStream)
{
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        SCOPED_TRACE(k);
        Asset track = assets::MusicTrack(k);
        ASSERT_GT(track.length, 4096u);
        // Walk the Ogg pages: one serial number, first page BOS, last page EOS and at the end.
        std::size_t pos = 0;
        std::uint32_t serial = 0;
        std::int64_t lastGranule = -1;
        int pages = 0;
        bool eos = false;
        while (pos + 27 <= track.length) {
            const std::uint8_t* page = track.start + pos;
            ASSERT_EQ(std::memcmp(page, "OggS", 4), 0) << "at " << pos;
            std::uint8_t flags = page[5];
            std::int64_t granule = 0;
            std::memcpy(&granule, page + 6, 8);
            std::uint32_t pageSerial = Le32(page + 14);
            int segments = page[26];
            ASSERT_LE(pos + 27 + segments, track.length);
            std::size_t body = 0;
            for (int s = 0; s < segments; ++s) body += page[27 + s];
            if (pages == 0) {
                serial = pageSerial;
                EXPECT_TRUE(flags & 0x02) << "first page is not the stream's beginning";
                // Identification header: packet type 1, "vorbis", version 0, channels, rate.
                const std::uint8_t* id = page + 27 + segments;
                ASSERT_EQ(id[0], 1);
                ASSERT_EQ(std::memcmp(id + 1, "vorbis", 6), 0);
                EXPECT_EQ(Le32(id + 7), 0u);
                EXPECT_EQ(id[11], 1) << "not mono";
                EXPECT_EQ(Le32(id + 12), 44100u);
            }
            EXPECT_EQ(pageSerial, serial) << "more than one logical stream";
            EXPECT_FALSE(eos) << "a page after the end of the stream";
            eos = flags & 0x04;
            if (granule != -1) lastGranule = granule;
            pos += 27 + segments + body;
            ++pages;
        }
        EXPECT_EQ(pos, track.length) << "bytes after the last page";
        EXPECT_TRUE(eos) << "no end-of-stream page";
        EXPECT_EQ(lastGranule, assets::MusicTrackSamples(k));
        double seconds = lastGranule / 44100.0;
        EXPECT_GE(seconds, 30.0);
        EXPECT_LE(seconds, 240.0);
    }
}

TEST(EmbeddedMusic, PlaylistLastsTenToFifteenMinutes)
{
    std::int64_t total = 0;
    for (int k = 1; k <= assets::kTrackCount; ++k) total += assets::MusicTrackSamples(k);
    EXPECT_GE(total / 44100.0, 600.0);
    EXPECT_LE(total / 44100.0, 900.0);
    EXPECT_EQ(assets::MusicTrack(0).length, 0u);
    EXPECT_EQ(assets::MusicTrack(11).length, 0u);
}

} // namespace
