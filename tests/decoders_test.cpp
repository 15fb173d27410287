// Tests of the runtime's decoder registry: the order of the checks, the state a load hands over, the two loads and the BMP decoder.
#include "platform/decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::DecodedImage;
using platform::DecoderEntry;
using platform::DecoderState;

// What the fake decoders saw during the last load.
struct Observed {
    std::vector<std::string> calls;
    DecoderState atAcceptingCheck;
    bool privateAreaZeroAtCheck = false;
    std::int32_t pitch = 0;
    std::int32_t flags = -1;
    std::uintptr_t privateWordAtRelease = 0;
};
Observed gSeen;

bool StartsWith(const DecoderState* state, const char* magic)
{
    return state->sourceLength >= 9 && std::memcmp(state->sourceAddress, magic, 4) == 0;
}

// Refuses everything, but first scribbles over the private area to show the next check gets it zeroed.
std::int32_t CheckScribbler(DecoderState* state)
{
    gSeen.calls.push_back("check scribbler");
    for (auto& word : state->privateArea) word = 0xDEAD;
    return 0;
}

// Fake data: "FAKE", width, height, depth, what decode returns, the alpha it writes.
std::int32_t CheckFake(DecoderState* state, const char* name)
{
    gSeen.calls.push_back(std::string("check ") + name);
    bool zero = true;
    for (auto word : state->privateArea) zero = zero && word == 0;
    gSeen.privateAreaZeroAtCheck = zero;
    if (!StartsWith(state, "FAKE")) return 0;
    gSeen.atAcceptingCheck = *state;
    state->width = state->sourceAddress[4];
    state->height = state->sourceAddress[5];
    state->depth = state->sourceAddress[6];
    state->privateArea[0] = 0x1234;
    return 1;
}
std::int32_t CheckFakeA(DecoderState* state)
{
    return CheckFake(state, "A");
}
std::int32_t CheckFakeB(DecoderState* state)
{
    return CheckFake(state, "B");
}

std::int32_t DecodeFake(DecoderState* state, std::uint8_t* destination, std::int32_t pitch, std::int32_t flags)
{
    gSeen.calls.push_back("decode");
    gSeen.pitch = pitch;
    gSeen.flags = flags;
    const bool bottomUp = (flags & 2) != 0;
    for (int y = 0; y < state->height; ++y) {
        std::uint8_t* row = destination + (bottomUp ? state->height - 1 - y : y) * pitch;
        for (int x = 0; x < state->width; ++x) {
            row[4 * x + 0] = static_cast<std::uint8_t>(x);
            row[4 * x + 1] = static_cast<std::uint8_t>(y);
            row[4 * x + 2] = 0x55;
            row[4 * x + 3] = state->sourceAddress[8];
        }
    }
    return state->sourceAddress[7];
}

std::int32_t ReleaseFake(DecoderState* state)
{
    gSeen.calls.push_back("release");
    gSeen.privateWordAtRelease = state->privateArea[0];
    state->privateArea[0] = 0;
    return 0;
}

// "LACK" and 'c' or 'd': a decoder whose check, or whose decode of a 2 x 2
// picture, cannot have the memory it needs.
std::int32_t CheckLacking(DecoderState* state)
{
    gSeen.calls.push_back("check lacking");
    if (!StartsWith(state, "LACK")) return 0;
    if (state->sourceAddress[4] == 'c') {
        state->outOfMemory = 1;
        return 0;
    }
    state->width = state->height = 2;
    state->depth = 32;
    return 1;
}

std::int32_t DecodeLacking(DecoderState* state, std::uint8_t*, std::int32_t, std::int32_t)
{
    gSeen.calls.push_back("decode");
    state->outOfMemory = 1;
    return 1;
}

constexpr std::uint32_t kTagA = 0x41;
constexpr std::uint32_t kTagB = 0x42;

void RegisterFakesOnce()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    platform::RegisterDecoder(DecoderEntry{CheckScribbler, DecodeFake, ReleaseFake, 0x53});
    platform::RegisterDecoder(DecoderEntry{CheckFakeA, DecodeFake, ReleaseFake, kTagA});
    platform::RegisterDecoder(DecoderEntry{CheckFakeB, DecodeFake, ReleaseFake, kTagB});
    platform::RegisterDecoder(DecoderEntry{CheckLacking, DecodeLacking, ReleaseFake, 0x4C});
}

std::vector<std::uint8_t> Fake(int width, int height, int depth, int decodeResult, int alpha)
{
    return {'F',
            'A',
            'K',
            'E',
            static_cast<std::uint8_t>(width),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(depth),
            static_cast<std::uint8_t>(decodeResult),
            static_cast<std::uint8_t>(alpha)};
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFakesOnce();
        gSeen = Observed{};
    }
};

TEST_F(RegistryTest, ChecksRunInRegistrationOrderAndTheFirstAcceptingOneWins)
{
    const auto data = Fake(3, 2, 32, 1, 200);
    DecodedImage image;
    ASSERT_TRUE(platform::LoadSpritePixels(data.data(), image));
    EXPECT_EQ(image.tag, kTagA);
    // The BMP decoder refused silently; fake B is never asked.
    const std::vector<std::string> expected = {"check scribbler", "check A", "decode", "release"};
    EXPECT_EQ(gSeen.calls, expected);
    EXPECT_TRUE(gSeen.privateAreaZeroAtCheck);
    EXPECT_EQ(gSeen.privateWordAtRelease, 0x1234u);
}

TEST_F(RegistryTest, EveryLoadStartsFromAClearedStateWithTheBoundAndOneFrame)
{
    struct Case {
        const char* name;
        bool (*load)(const std::uint8_t*, DecodedImage&);
        std::int32_t bound;
    };
    const Case cases[] = {
        {"sprite", platform::LoadSpritePixels, 10000000},
        {"image", platform::LoadImagePixels, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = Fake(7, 5, 32, 1, 1);
        const auto second = Fake(2, 2, 32, 1, 1);
        DecodedImage image;
        ASSERT_TRUE(c.load(first.data(), image));
        gSeen = Observed{};
        ASSERT_TRUE(c.load(second.data(), image));
        const DecoderState& s = gSeen.atAcceptingCheck;
        EXPECT_EQ(s.sourceAddress, second.data());
        EXPECT_EQ(s.sourceLength, c.bound);
        EXPECT_EQ(s.frameCount, 1);
        EXPECT_EQ(s.width, 0);
        EXPECT_EQ(s.height, 0);
        EXPECT_EQ(s.depth, 0);
        EXPECT_TRUE(gSeen.privateAreaZeroAtCheck);
    }
}

TEST_F(RegistryTest, DataNoDecoderAcceptsMakesNothingAndReleasesNothing)
{
    const std::uint8_t png[] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    DecodedImage image;
    EXPECT_FALSE(platform::LoadSpritePixelsBounded(png, sizeof png, image));
    EXPECT_FALSE(platform::LoadImagePixelsBounded(png, sizeof png, image));
    for (const std::string& call : gSeen.calls) EXPECT_EQ(call.rfind("check", 0), 0u) << call;
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.tag, 0u);
}

// A load that fails says whether the data or the memory was at fault, so that
// a picture is never reported as bad when the machine ran short.
TEST_F(RegistryTest, AFailedLoadSaysWhetherMemoryRanOut)
{
    using platform::LoadFailure;
    const std::vector<std::uint8_t> junk = {'j', 'u', 'n', 'k', 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> checkLacks = {'L', 'A', 'C', 'K', 'c', 0, 0, 0, 0};
    const std::vector<std::uint8_t> decodeLacks = {'L', 'A', 'C', 'K', 'd', 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        bool made;
        LoadFailure failure;
    };
    const Case cases[] = {
        {"data no decoder accepts", junk, false, LoadFailure::NotAccepted},
        {"a check that could not have its memory", checkLacks, false, LoadFailure::OutOfMemory},
        {"a decode that could not have its memory", decodeLacks, false, LoadFailure::OutOfMemory},
        {"a picture of no size, after loads that lacked memory", Fake(0, 0, 32, 1, 1), false, LoadFailure::NotAccepted},
        {"a picture made", Fake(2, 2, 32, 1, 1), true, LoadFailure::None},
    };
    for (const Case& c : cases) {
        for (auto load : {platform::LoadSpritePixels, platform::LoadImagePixels}) {
            SCOPED_TRACE(testing::Message() << c.name << (load == platform::LoadSpritePixels ? ", sprite" : ", image"));
            DecodedImage image;
            image.failure = LoadFailure::OutOfMemory; // what an earlier load left must not count
            EXPECT_EQ(load(c.data.data(), image), c.made);
            EXPECT_EQ(image.failure, c.failure);
            EXPECT_EQ(image.pixels.empty(), !c.made);
            if (!c.made) {
                EXPECT_EQ(image.width, 0);
            }
        }
    }
    EXPECT_STREQ(platform::LoadFailureText(LoadFailure::OutOfMemory), "out of memory");
    EXPECT_STREQ(platform::LoadFailureText(LoadFailure::NotAccepted), "no decoder accepts it");
}

TEST_F(RegistryTest, TheSizeOfASpriteComesFromTheCheckAloneAndIsReleased)
{
    const auto data = Fake(7, 5, 32, 1, 1);
    int width = -1, height = -1;
    ASSERT_TRUE(platform::SpritePixelsSize(data.data(), width, height));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    const std::vector<std::string> expected = {"check scribbler", "check A", "release"};
    EXPECT_EQ(gSeen.calls, expected);
    EXPECT_EQ(gSeen.atAcceptingCheck.sourceLength, 10000000);

    const std::uint8_t junk[16] = {'j', 'u', 'n', 'k'};
    EXPECT_FALSE(platform::SpritePixelsSize(junk, width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(platform::SpritePixelsSize(nullptr, width, height));
}

TEST_F(RegistryTest, SpriteRowsRunTopDownAndImageRowsBottomUp)
{
    const auto data = Fake(3, 4, 32, 1, 77);
    DecodedImage sprite;
    ASSERT_TRUE(platform::LoadSpritePixels(data.data(), sprite));
    EXPECT_EQ(gSeen.flags, 0);
    EXPECT_EQ(gSeen.pitch, 12);
    DecodedImage image;
    ASSERT_TRUE(platform::LoadImagePixels(data.data(), image));
    EXPECT_EQ(gSeen.flags, 2);
    EXPECT_EQ(gSeen.pitch, 12);

    EXPECT_FALSE(sprite.bottomUp);
    EXPECT_TRUE(image.bottomUp);
    for (const DecodedImage* d : {&sprite, &image}) {
        ASSERT_EQ(d->width, 3);
        ASSERT_EQ(d->height, 4);
        ASSERT_EQ(d->pitch, 12);
        ASSERT_EQ(d->pixels.size(), 48u);
    }
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(sprite.pixels[y * 12 + 4 + 1], y) << "sprite row " << y;
        EXPECT_EQ(image.pixels[(3 - y) * 12 + 4 + 1], y) << "image row " << y;
    }
}

TEST_F(RegistryTest, AlphaSurvivesOnlyAtDepth32AndAFailedDecodeDropsOnlyTheImage)
{
    struct Case {
        int depth;
        int decodeResult;
        bool spriteMade;
        bool imageMade;
        int spriteAlpha;
    };
    const Case cases[] = {
        {32, 1, true, true, 9},
        {24, 1, true, true, 255},
        {8, 1, true, true, 255},
        {32, 0, true, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " decode " << c.decodeResult);
        const auto data = Fake(2, 2, c.depth, c.decodeResult, 9);
        DecodedImage sprite;
        DecodedImage image;
        EXPECT_EQ(platform::LoadSpritePixels(data.data(), sprite), c.spriteMade);
        EXPECT_EQ(platform::LoadImagePixels(data.data(), image), c.imageMade);
        if (c.spriteMade) {
            for (std::size_t i = 3; i < sprite.pixels.size(); i += 4) EXPECT_EQ(sprite.pixels[i], c.spriteAlpha);
        }
        if (!c.imageMade) {
            EXPECT_TRUE(image.pixels.empty());
        }
        EXPECT_EQ(gSeen.calls.back(), "release");
    }
}

TEST_F(RegistryTest, ZeroSizeFromACheckMakesNothingButIsReleased)
{
    const auto data = Fake(0, 3, 32, 1, 1);
    DecodedImage image;
    EXPECT_FALSE(platform::LoadSpritePixels(data.data(), image));
    ASSERT_FALSE(gSeen.calls.empty());
    EXPECT_EQ(gSeen.calls.back(), "release");
}

// A small BMP: 14-byte file header, 40-byte info header, rows padded to 4 bytes.
std::vector<std::uint8_t> Bmp(int width, int height, int bits, const std::vector<std::uint8_t>& rowsAsStored)
{
    std::vector<std::uint8_t> b(54 + rowsAsStored.size(), 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(54 + rowsAsStored.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(bits);
    std::copy(rowsAsStored.begin(), rowsAsStored.end(), b.begin() + 54);
    return b;
}

TEST_F(RegistryTest, BuiltInBmpDecoderReadsBothRowOrdersAndBothDepths)
{
    // 2 x 2, 24 bits, bottom-up storage: the stored first row is the image's last.
    const auto bmp24 = Bmp(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 11, 12, 13, 14, 15, 16, 0, 0});
    DecodedImage sprite;
    ASSERT_TRUE(platform::LoadSpritePixelsBounded(bmp24.data(), static_cast<std::int32_t>(bmp24.size()), sprite));
    EXPECT_EQ(sprite.tag, 0x00504D42u);
    EXPECT_EQ(gSeen.calls, std::vector<std::string>{}); // no fake was asked
    const platform::PixelBytes expected24 = {11, 12, 13, 255, 14, 15, 16, 255, 1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(sprite.pixels, expected24);

    // 1 x 2, 32 bits, top-down storage (negative height), alpha kept; image load turns it upside down.
    const auto bmp32 = Bmp(1, -2, 32, {1, 2, 3, 4, 5, 6, 7, 8});
    DecodedImage image;
    ASSERT_TRUE(platform::LoadImagePixelsBounded(bmp32.data(), static_cast<std::int32_t>(bmp32.size()), image));
    const platform::PixelBytes expected32 = {5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(image.pixels, expected32);
}

TEST_F(RegistryTest, BuiltInBmpDecoderRefusesWhatItCannotReadInsideItsBytes)
{
    const std::vector<std::uint8_t> rows(16, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::int32_t bound; // 0: the data's own size
    };
    auto truncated = Bmp(2, 2, 24, rows);
    truncated.resize(truncated.size() - 1);
    auto rle = Bmp(2, 2, 24, rows);
    rle[30] = 1;
    auto pixelsPastEnd = Bmp(2, 2, 24, rows);
    pixelsPastEnd[10] = 60;
    const Case cases[] = {
        {"eight-bit", Bmp(2, 2, 8, rows), 0},           {"compressed", rle, 0},
        {"declared size past the bytes", truncated, 0}, {"pixels past the declared size", pixelsPastEnd, 0},
        {"zero width", Bmp(0, 2, 24, rows), 0},         {"zero height", Bmp(2, 0, 24, rows), 0},
        {"header cut short", Bmp(2, 2, 24, rows), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t bound = c.bound != 0 ? c.bound : static_cast<std::int32_t>(c.data.size());
        DecodedImage image;
        EXPECT_FALSE(platform::LoadSpritePixelsBounded(c.data.data(), bound, image));
    }
}

} // namespace
