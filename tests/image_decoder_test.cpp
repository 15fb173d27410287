// Tests of the image decoder: the PNG length walk, the check/decode/release entries, every embedded image, and malformed files.
#include "imaging/image_decoder.h"

#include "assets/catalogue.h"
#include "platform/decoders.h"
#include "platform/imaging_service.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::DecodedImage;
using platform::DecoderState;

constexpr std::uint32_t kBmpTag = 0x00504D42;

std::vector<std::uint8_t> Bytes(const assets::Asset& asset)
{
    return std::vector<std::uint8_t>(asset.start, asset.start + asset.length);
}

std::vector<std::uint8_t> Fixture(const std::string& name)
{
    std::ifstream in(std::string(HV_SOURCE_DIR) + "/tests/fixtures/png/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An independent decode: libspng straight from memory, without any conversion
// ("as stored"), with the palette and its alpha applied here. Blue, green, red,
// alpha, rows top-down.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

Reference DecodeIndependently(const std::vector<std::uint8_t>& png)
{
    Reference ref;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr ihdr{};
    EXPECT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
    std::size_t size = 0;
    EXPECT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size), 0);
    std::vector<std::uint8_t> stored(size);
    EXPECT_EQ(spng_decode_image(ctx, stored.data(), size, SPNG_FMT_PNG, 0), 0);
    spng_plte plte{};
    spng_trns trns{};
    const bool palette = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    if (palette) {
        EXPECT_EQ(spng_get_plte(ctx, &plte), 0);
        if (spng_get_trns(ctx, &trns) != 0) trns.n_type3_entries = 0;
    }
    spng_ctx_free(ctx);

    ref.width = static_cast<int>(ihdr.width);
    ref.height = static_cast<int>(ihdr.height);
    ref.bgra.resize(static_cast<std::size_t>(ref.width) * ref.height * 4);
    const std::size_t rowBytes = size / ihdr.height;
    for (int y = 0; y < ref.height; ++y) {
        const std::uint8_t* row = stored.data() + rowBytes * y;
        for (int x = 0; x < ref.width; ++x) {
            std::uint8_t* out = &ref.bgra[(static_cast<std::size_t>(y) * ref.width + x) * 4];
            if (palette) {
                const int bits = ihdr.bit_depth;
                const int perByte = 8 / bits;
                const int shift = 8 - bits * (x % perByte + 1);
                const int index = (row[x / perByte] >> shift) & ((1 << bits) - 1);
                out[0] = plte.entries[index].blue;
                out[1] = plte.entries[index].green;
                out[2] = plte.entries[index].red;
                out[3] = static_cast<std::uint32_t>(index) < trns.n_type3_entries ? trns.type3_alpha[index] : 255;
            } else {
                EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
                EXPECT_EQ(ihdr.bit_depth, 8);
                out[0] = row[4 * x + 2];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x + 0];
                out[3] = row[4 * x + 3];
            }
        }
    }
    return ref;
}

// Decoded pixels as plain bytes, to compare with the references.
std::vector<std::uint8_t> Plain(const platform::PixelBytes& pixels)
{
    return {pixels.begin(), pixels.end()};
}

std::vector<std::uint8_t> RowsReversed(const std::vector<std::uint8_t>& pixels, int width, int height)
{
    std::vector<std::uint8_t> out(pixels.size());
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) std::memcpy(&out[rowBytes * (height - 1 - y)], &pixels[rowBytes * y], rowBytes);
    return out;
}

// A load as the runtime makes it, but with the bound at the data's own size.
bool LoadBounded(const std::vector<std::uint8_t>& data, DecodedImage& out)
{
    return platform::LoadSpritePixelsBounded(data.data(), static_cast<std::int32_t>(data.size()), out);
}

class ImageDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(imaging::RegisterSystemImageDecoder(), 1); }
    void TearDown() override { EXPECT_EQ(platform::LiveBitmapCount(), 0) << "a bitmap outlived its load"; }
};

TEST(PngDataLength, EdgeCases)
{
    // Signature, a 13-byte IHDR, an IEND: 8 + 25 + 12 = 45 bytes.
    const std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10,  0,   0,   0,   13,   'I',  'H',  'D',
                                           'R', 0,  0,  0,  1,  0,  0,  0,   1,   8,   6,   0,    0,    0,    1,
                                           2,   3,  4,  0,  0,  0,  0,  'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    auto withLength = [&](std::uint32_t length) {
        auto bytes = png;
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        return bytes;
    };
    auto followedBy = [&](std::vector<std::uint8_t> bytes, std::vector<std::uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    };
    // The first chunk claims 20 bytes, so the next one would start at 40 and have its type at 44..47:
    // with a bound of 42 that type lies outside and must not be looked at, even though "IEND" is there.
    std::vector<std::uint8_t> iendBeyondBound(60, 0);
    std::memcpy(iendBeyondBound.data(), png.data(), 12);
    iendBeyondBound[11] = 20;
    std::memcpy(&iendBeyondBound[44], "IEND", 4);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::int32_t limit; // -1: the data's size
        std::int32_t length;
    };
    const Case cases[] = {
        {"a whole PNG", png, -1, 45},
        {"a PNG followed by other data", followedBy(png, {'O', 'g', 'g', 'S', 0, 0, 0, 0}), -1, 45},
        {"a PNG inside a larger bound", followedBy(png, std::vector<std::uint8_t>(100, 0x55)), -1, 45},
        {"limit 0", png, 0, 0},
        {"limit 7", png, 7, 0},
        {"negative limit", png, -5, 0},
        {"signature only", png, 8, 8},
        {"signature and half a length", png, 10, 10},
        {"IEND's checksum cut by one byte", png, 44, 44},
        {"IEND's type cut", png, 40, 40},
        {"not a PNG", std::vector<std::uint8_t>(45, 'x'), -1, 0},
        {"chunk length 2^32 - 12 (a 32-bit position wraps back to 8)", withLength(0xFFFFFFF4u), -1, 45},
        {"chunk length 2^32 - 1", withLength(0xFFFFFFFFu), -1, 45},
        {"chunk length past the end", withLength(0x7FFFFFF0u), -1, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t limit = c.limit == -1 ? static_cast<std::int32_t>(c.data.size()) : c.limit;
        // Only the bytes up to the limit are kept, so a read past it shows under AddressSanitizer.
        std::vector<std::uint8_t> exact(c.data.begin(), c.data.begin() + std::max(limit, 1));
        EXPECT_EQ(imaging::PngDataLength(exact.data(), limit), c.length);
    }
    // Here the bytes beyond the bound are there on purpose: "IEND" sits outside it.
    EXPECT_EQ(imaging::PngDataLength(iendBeyondBound.data(), 42), 42);
    EXPECT_EQ(imaging::PngDataLength(nullptr, 100), 0);
}

TEST_F(ImageDecoderTest, RegisteringTwiceRegistersOnceAndSaysSoBothTimes)
{
    EXPECT_EQ(imaging::RegisterSystemImageDecoder(), 1);
    const std::vector<std::uint32_t> expected = {kBmpTag, imaging::kSystemImageDecoderTag};
    EXPECT_EQ(platform::RegisteredDecoderTags(), expected);
    EXPECT_EQ(imaging::kSystemImageDecoderTag, 0x00737953u);
}

TEST_F(ImageDecoderTest, EveryEmbeddedImageDecodesToItsSizeAndMatchesAnIndependentDecode)
{
    struct Case {
        const char* name;
        assets::Asset asset;
        int width;
        int height;
        int sourceDepth;
    };
    const Case cases[] = {
        {"SnowflakeImage", assets::SnowflakeImage(), 256, 256, 4},
        {"RoomFrameA", assets::RoomFrameA(), 2048, 1024, 32},
        {"RoomFrameB", assets::RoomFrameB(), 2048, 1024, 32},
        {"NightBackdrop", assets::NightBackdrop(), 2048, 1024, 8},
        {"ClockFace", assets::ClockFace(), 280, 280, 32},
        {"HourHand", assets::HourHand(), 40, 140, 32},
        {"MinuteHand", assets::MinuteHand(), 40, 140, 32},
        {"SecondHand", assets::SecondHand(), 40, 140, 32},
        {"LogoImage", assets::LogoImage(), 512, 512, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.asset.length, 0u);
        const Reference ref = DecodeIndependently(Bytes(c.asset));
        ASSERT_EQ(ref.width, c.width);
        ASSERT_EQ(ref.height, c.height);

        // Straight from the asset block, where other assets follow each image.
        DecodedImage sprite;
        ASSERT_TRUE(platform::LoadSpritePixels(c.asset.start, sprite));
        EXPECT_EQ(sprite.tag, imaging::kSystemImageDecoderTag);
        EXPECT_EQ(sprite.width, c.width);
        EXPECT_EQ(sprite.height, c.height);
        EXPECT_EQ(sprite.pitch, c.width * 4);
        EXPECT_FALSE(sprite.bottomUp);
        EXPECT_TRUE(Plain(sprite.pixels) == ref.bgra) << "sprite pixels differ from the independent decode";

        DecodedImage image;
        ASSERT_TRUE(platform::LoadImagePixels(c.asset.start, image));
        EXPECT_TRUE(image.bottomUp);
        EXPECT_TRUE(Plain(image.pixels) == RowsReversed(ref.bgra, c.width, c.height)) << "image rows differ";

        DecoderState state;
        state.sourceAddress = c.asset.start;
        state.sourceLength = platform::kSpriteLoadBound;
        ASSERT_EQ(imaging::CheckImage(&state), 1);
        EXPECT_EQ(state.sourceLength, static_cast<std::int32_t>(c.asset.length))
            << "the stream covers exactly the file";
        EXPECT_EQ(state.sourceDepth, c.sourceDepth);
        EXPECT_EQ(state.depth, 32);
        imaging::ReleaseImage(&state);
    }
}

TEST_F(ImageDecoderTest, APngFollowedByOtherDataDecodesExactlyAsTheFileAlone)
{
    const auto alone = Bytes(assets::SnowflakeImage());
    auto followed = alone;
    const auto other = Bytes(assets::ClockFace()); // another PNG right behind, as in the asset block
    followed.insert(followed.end(), other.begin(), other.end());
    followed.insert(followed.end(), 4096, 0xFF);

    DecodedImage fromAlone;
    DecodedImage fromFollowed;
    ASSERT_TRUE(LoadBounded(alone, fromAlone));
    ASSERT_TRUE(platform::LoadSpritePixels(followed.data(), fromFollowed));
    EXPECT_EQ(fromFollowed.width, 256);
    EXPECT_TRUE(fromFollowed.pixels == fromAlone.pixels);
}

TEST_F(ImageDecoderTest, TheSnowflakeKeepsThePaletteAlphaAndTheBackdropIsOpaque)
{
    DecodedImage flake;
    ASSERT_TRUE(platform::LoadSpritePixels(assets::SnowflakeImage().start, flake));
    std::set<int> alphas;
    for (std::size_t i = 0; i < flake.pixels.size(); i += 4) {
        alphas.insert(flake.pixels[i + 3]);
        ASSERT_TRUE(flake.pixels[i] == 255 && flake.pixels[i + 1] == 255 && flake.pixels[i + 2] == 255)
            << "the flake is white throughout; pixel " << i / 4;
    }
    EXPECT_EQ(flake.pixels[3], 0) << "the ground is fully transparent";
    EXPECT_TRUE(alphas.count(0) == 1 && alphas.count(255) == 1);
    EXPECT_GT(alphas.size(), 2u) << "the soft edges are partly transparent";

    DecodedImage backdrop;
    ASSERT_TRUE(platform::LoadSpritePixels(assets::NightBackdrop().start, backdrop));
    for (std::size_t i = 3; i < backdrop.pixels.size(); i += 4) ASSERT_EQ(backdrop.pixels[i], 255) << "pixel " << i / 4;
}

TEST_F(ImageDecoderTest, AnImageLoadPutsTheTopRowLastSoItShowsUpright)
{
    // The hour hand points up from (20, 70): its top row is transparent, the row at y 30 is not.
    DecodedImage image;
    ASSERT_TRUE(platform::LoadImagePixels(assets::HourHand().start, image));
    ASSERT_EQ(image.height, 140);
    const auto alphaAt = [&](int x, int storedRow) { return image.pixels[(storedRow * image.width + x) * 4 + 3]; };
    EXPECT_EQ(alphaAt(20, 139), 0) << "image row 0 is stored last";
    EXPECT_EQ(alphaAt(20, 139 - 30), 255) << "image row 30 holds the hand";
    DecodedImage sprite;
    ASSERT_TRUE(platform::LoadSpritePixels(assets::HourHand().start, sprite));
    EXPECT_EQ(sprite.pixels[(30 * 40 + 20) * 4 + 3], 255);
}

TEST_F(ImageDecoderTest, CheckShortensTheSourceToThePngAndDecodeReleasesTheBitmap)
{
    const auto png = Bytes(assets::SecondHand());
    DecoderState state;
    state.sourceAddress = png.data();
    state.sourceLength = static_cast<std::int32_t>(png.size());
    ASSERT_EQ(imaging::CheckImage(&state), 1);
    EXPECT_NE(state.privateArea[0], 0u);
    EXPECT_EQ(platform::LiveBitmapCount(), 1);

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(state.width) * state.height * 4);
    EXPECT_EQ(imaging::DecodeImage(&state, pixels.data(), state.width * 4, 0), 1);
    EXPECT_EQ(state.privateArea[0], 0u);
    EXPECT_EQ(platform::LiveBitmapCount(), 0);
    EXPECT_EQ(imaging::ReleaseImage(&state), 0); // the runtime's release after decode finds nothing
    EXPECT_TRUE(pixels == DecodeIndependently(png).bgra);
}

TEST_F(ImageDecoderTest, AfterTheServiceStopsEveryLoadIsRefused)
{
    DecodedImage image;
    ASSERT_TRUE(platform::LoadSpritePixels(assets::ClockFace().start, image));
    EXPECT_EQ(imaging::StopImagingService(), 0);
    EXPECT_EQ(imaging::StopImagingService(), 0);
    for (const assets::Asset& asset : {assets::ClockFace(), assets::SnowflakeImage(), assets::LogoImage()}) {
        EXPECT_FALSE(platform::LoadSpritePixels(asset.start, image));
        EXPECT_FALSE(platform::LoadImagePixels(asset.start, image));
    }
    DecoderState state;
    state.sourceAddress = assets::ClockFace().start;
    state.sourceLength = platform::kSpriteLoadBound;
    EXPECT_EQ(imaging::CheckImage(&state), 0);
    EXPECT_EQ(state.privateArea[0], 0u);
    EXPECT_EQ(platform::RegisteredDecoderTags().size(), 2u) << "the entry stays registered";
}

TEST_F(ImageDecoderTest, MalformedFilesAreRefusedOrDecodedWithinTheirBytes)
{
    // Each file is loaded from an exact-size buffer with the bound at its size,
    // so any read beyond its bytes shows under AddressSanitizer.
    enum Outcome { Refused, Accepted };
    struct Case {
        const char* file;
        Outcome outcome;
    };
    const Case cases[] = {
        {"truncated_in_header.png", Refused},
        {"truncated_in_data.png", Refused},
        {"wrong_crc_ihdr.png", Refused},
        {"wrong_crc_idat.png", Accepted},
        {"huge_dimensions.png", Refused},
        {"wider_than_allowed.png", Refused},
        {"zero_width.png", Refused},
        {"zero_height.png", Refused},
        {"chunk_length_past_end.png", Refused},
        {"chunk_length_wraps.png", Refused},
        {"no_iend.png", Accepted},
        {"not_png.bin", Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto data = Fixture(c.file);
        ASSERT_FALSE(data.empty());
        DecodedImage sprite;
        DecodedImage image;
        const bool spriteMade = LoadBounded(data, sprite);
        const bool imageMade =
            platform::LoadImagePixelsBounded(data.data(), static_cast<std::int32_t>(data.size()), image);
        EXPECT_EQ(spriteMade, c.outcome == Accepted);
        EXPECT_EQ(imageMade, c.outcome == Accepted);
        if (c.outcome == Accepted) {
            EXPECT_EQ(sprite.width, 8);
            EXPECT_EQ(sprite.height, 6);
        }
        EXPECT_EQ(platform::LiveBitmapCount(), 0) << "nothing held after the load";
    }
}

TEST_F(ImageDecoderTest, AFileCutInsideItsImageDataKeepsTheRowsBeforeTheCut)
{
    // The headers are whole, so the check accepts; the copy is not verified, so the load still
    // makes a sprite, with the rows that could be read and the rest left as the buffer held them.
    const auto whole = Bytes(assets::ClockFace());
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
    DecodedImage sprite;
    ASSERT_TRUE(LoadBounded(cut, sprite));
    ASSERT_EQ(sprite.width, 280);
    ASSERT_EQ(sprite.height, 280);
    const Reference ref = DecodeIndependently(whole);
    const std::size_t rowBytes = 280 * 4;
    std::size_t rowsMatching = 0;
    while (rowsMatching < 280 &&
           std::equal(ref.bgra.begin() + rowBytes * rowsMatching, ref.bgra.begin() + rowBytes * (rowsMatching + 1),
                      sprite.pixels.begin() + rowBytes * rowsMatching))
        ++rowsMatching;
    EXPECT_GT(rowsMatching, 0u);
    EXPECT_LT(rowsMatching, 280u);
    EXPECT_TRUE(std::all_of(sprite.pixels.begin() + rowBytes * (rowsMatching + 1), sprite.pixels.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << "rows after the cut are left untouched";
}

// Rows converted several pixels at a time, and a width that leaves some over.
TEST_F(ImageDecoderTest, EveryWidthDecodesToTheSamePixels)
{
    for (const char* name : {"good_8x6.png", "good_7x5.png"}) {
        SCOPED_TRACE(name);
        DecodedImage sprite;
        ASSERT_TRUE(LoadBounded(Fixture(name), sprite));
        const Reference ref = DecodeIndependently(Fixture(name));
        EXPECT_EQ(sprite.width, ref.width);
        EXPECT_TRUE(Plain(sprite.pixels) == ref.bgra);
    }
}

TEST_F(ImageDecoderTest, AFileWithoutIendStillDecodesInFull)
{
    DecodedImage whole;
    DecodedImage withoutEnd;
    ASSERT_TRUE(LoadBounded(Fixture("good_8x6.png"), whole));
    ASSERT_TRUE(LoadBounded(Fixture("no_iend.png"), withoutEnd));
    EXPECT_TRUE(withoutEnd.pixels == whole.pixels);
    EXPECT_TRUE(Plain(whole.pixels) == DecodeIndependently(Fixture("good_8x6.png")).bgra);
}

TEST_F(ImageDecoderTest, AnInterlacedFileDecodesLikeItsPlainTwin)
{
    DecodedImage plain;
    DecodedImage interlaced;
    ASSERT_TRUE(LoadBounded(Fixture("good_8x6.png"), plain));
    ASSERT_TRUE(LoadBounded(Fixture("interlaced_8x6.png"), interlaced));
    EXPECT_TRUE(interlaced.pixels == plain.pixels);
    const auto data = Fixture("interlaced_8x6.png");
    DecodedImage upright;
    ASSERT_TRUE(platform::LoadImagePixelsBounded(data.data(), static_cast<std::int32_t>(data.size()), upright));
    EXPECT_TRUE(Plain(upright.pixels) == RowsReversed(Plain(plain.pixels), 8, 6));
}

// A sprite load in a child process whose address space may grow by at most
// headroom bytes (none: no limit): whether it made the picture, and why not.
struct LimitedLoad {
    bool made = false;
    platform::LoadFailure failure = platform::LoadFailure::None;
};

LimitedLoad LoadWithLittleMemory(const std::vector<std::uint8_t>& data, std::size_t headroom)
{
    LimitedLoad result;
    int answer[2];
    if (::pipe(answer) != 0) {
        ADD_FAILURE() << "no pipe";
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        std::size_t pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const std::size_t size = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{size + headroom, size + headroom};
        if (headroom != 0 && (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)) ::_exit(1);
        DecodedImage image;
        const char told[2] = {LoadBounded(data, image) ? '1' : '0',
                              static_cast<char>('0' + static_cast<int>(image.failure))};
        ::_exit(::write(answer[1], told, 2) == 2 ? 0 : 1);
    }
    ::close(answer[1]);
    char told[2] = {};
    const bool heard = ::read(answer[0], told, 2) == 2;
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(heard && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed, status " << status;
    result.made = told[0] == '1';
    result.failure = static_cast<platform::LoadFailure>(told[1] - '0');
    return result;
}

// Memory that runs out at any step of a load (the pixels, the passes of an
// interlaced picture, the decoder's own work) is told as that, never as data
// no decoder accepts; and the same file decodes when the memory is there.
TEST_F(ImageDecoderTest, AWantOfMemoryIsNeverTakenForABadPicture)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    using platform::LoadFailure;
    constexpr std::size_t kMiB = 1u << 20;
    struct Case {
        const char* file;
        std::size_t headroom; // 0: no limit
        bool made;
        LoadFailure failure;
    } cases[] = {
        {"blank_8192x8192.png", 64 * kMiB, false, LoadFailure::OutOfMemory},            // 256 MB of pixels
        {"blank_interlaced_4096x4096.png", 96 * kMiB, false, LoadFailure::OutOfMemory}, // 64 MB, then 64 MB more
        {"long_comment_8x6.png", kMiB / 4, false, LoadFailure::OutOfMemory},            // 1 MB of comment
        {"long_comment_8x6.png", 0, true, LoadFailure::None},
        {"not_png.bin", 1 * kMiB, false, LoadFailure::NotAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " with " << c.headroom / 1024 << " KiB to spare");
        const auto data = Fixture(c.file);
        ASSERT_FALSE(data.empty());
        const LimitedLoad load = LoadWithLittleMemory(data, c.headroom);
        EXPECT_EQ(load.made, c.made);
        EXPECT_EQ(static_cast<int>(load.failure), static_cast<int>(c.failure));
    }
}

} // namespace
