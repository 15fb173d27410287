// The SDL screen's sprite store without a display: pictures shared until drawn on, drawing clipped, failed decodes told once.
#include "assets/catalogue.h"
#include "imaging/image_decoder.h"
#include "platform/sdl/sdl_sprites.h"
#include "platform/sdl/sdl_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

class SpriteStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        imaging::RegisterSystemImageDecoder();
        store_.SetSharedPictures({shared_});
    }

    // The sprite's pixel at (x, y): blue, green, red, alpha.
    std::uint32_t Pixel(int sprite, int x, int y)
    {
        const platform::Picture& p = *store_.Find(sprite)->picture;
        std::uint32_t v = 0;
        std::memcpy(&v, &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4], 4);
        return v;
    }

    const std::uint8_t* shared_ = assets::ClockFace().start;
    const std::uint8_t* own_ = assets::HourHand().start;
    platform::SpriteStore store_;
    platform::DecodeAhead ahead_;
};

TEST_F(SpriteStoreTest, ASharedPictureIsCopiedForTheSpriteDrawnOn)
{
    ASSERT_TRUE(store_.Load(1, shared_, ahead_));
    ASSERT_TRUE(store_.Load(2, shared_, ahead_));
    EXPECT_EQ(store_.Find(1)->picture, store_.Find(2)->picture) << "one decode serves both";
    const std::uint32_t before = Pixel(2, 5, 5);

    ASSERT_NE(store_.StartDrawing(1), nullptr);
    store_.Box(0, 0, 10, 10, platform::Rgb{1, 2, 3});
    store_.StopDrawing();
    EXPECT_NE(store_.Find(1)->picture, store_.Find(2)->picture);
    EXPECT_EQ(Pixel(1, 5, 5), 0xFF010203u); // opaque, blue 3, green 2, red 1
    EXPECT_EQ(Pixel(2, 5, 5), before) << "the other sprite keeps the picture as loaded";

    // The only sprite showing a picture draws on it in place, and a later
    // load of the same data decodes afresh instead of taking the drawing.
    store_.Free(2);
    ASSERT_TRUE(store_.Load(3, shared_, ahead_));
    const platform::Picture* third = store_.Find(3)->picture.get();
    const std::uint32_t corner = Pixel(3, 0, 0);
    ASSERT_NE(store_.StartDrawing(3), nullptr);
    store_.Box(0, 0, 1, 1, platform::Rgb{9, 9, 9});
    store_.StopDrawing();
    EXPECT_EQ(store_.Find(3)->picture.get(), third);
    ASSERT_TRUE(store_.Load(4, shared_, ahead_));
    EXPECT_NE(store_.Find(4)->picture.get(), third);
    EXPECT_EQ(Pixel(3, 0, 0), 0xFF090909u);
    EXPECT_EQ(Pixel(4, 0, 0), corner);
}

TEST_F(SpriteStoreTest, PicturesNotSharedAreDecodedForEachSprite)
{
    ASSERT_TRUE(store_.Load(1, own_, ahead_));
    ASSERT_TRUE(store_.Load(2, own_, ahead_));
    EXPECT_NE(store_.Find(1)->picture, store_.Find(2)->picture);
}

TEST_F(SpriteStoreTest, BoxesAreClippedToThePicture)
{
    ASSERT_TRUE(store_.Load(1, own_, ahead_));
    const platform::Picture& p = *store_.Find(1)->picture;
    const platform::PixelBytes before = p.pixels;
    ASSERT_NE(store_.StartDrawing(1), nullptr);
    store_.Box(-5, -5, 6, 6, platform::Rgb{255, 255, 255});                // only (0, 0) inside
    store_.Box(p.width - 1, p.height - 1, 50, 50, platform::Rgb{0, 0, 0}); // only the last pixel
    store_.Box(p.width, 0, 5, 5, platform::Rgb{0, 0, 0});                  // nothing
    store_.StopDrawing();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); i += 4) changed += std::memcmp(&before[i], &p.pixels[i], 4) != 0;
    EXPECT_LE(changed, 2u);
    EXPECT_EQ(Pixel(1, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(1, p.width - 1, p.height - 1), 0xFF000000u);
}

// Pixels let go come back decoded as they were, with every drawing since
// the load: boxes far apart, one partly outside, a box over an earlier one.
TEST_F(SpriteStoreTest, PixelsLetGoComeBackWithWhatWasDrawn)
{
    ASSERT_TRUE(store_.Load(1, own_, ahead_));
    ASSERT_TRUE(store_.Load(2, shared_, ahead_));
    ASSERT_TRUE(store_.Load(3, shared_, ahead_));
    platform::Picture& p = *store_.Find(1)->picture;
    ASSERT_NE(store_.StartDrawing(1), nullptr);
    store_.Box(1, 1, 3, 3, platform::Rgb{10, 20, 30});
    store_.Box(p.width - 4, p.height - 2, 9, 9, platform::Rgb{40, 50, 60});
    store_.StopDrawing();
    ASSERT_NE(store_.StartDrawing(1), nullptr);
    store_.Box(2, 2, 5, 1, platform::Rgb{70, 80, 90});
    store_.StopDrawing();
    const platform::PixelBytes drawn = p.pixels;

    p.LetPixelsGo();
    EXPECT_TRUE(p.pixels.empty());
    ASSERT_TRUE(p.HavePixels());
    EXPECT_EQ(p.pixels, drawn);

    // A drawing onto pixels let go shows when they are decoded again.
    p.LetPixelsGo();
    ASSERT_NE(store_.StartDrawing(1), nullptr);
    store_.Box(0, 0, 1, 1, platform::Rgb{1, 1, 1});
    store_.StopDrawing();
    ASSERT_TRUE(p.HavePixels());
    EXPECT_EQ(Pixel(1, 0, 0), 0xFF010101u);
    EXPECT_EQ(Pixel(1, 2, 2), 0xFF46505Au);
    EXPECT_EQ(std::memcmp(&p.pixels[4], &drawn[4], drawn.size() - 4), 0);

    // A shared picture let go is copied whole for the sprite drawn on.
    platform::Picture& shared = *store_.Find(2)->picture;
    const platform::PixelBytes loaded = shared.pixels;
    shared.LetPixelsGo();
    ASSERT_NE(store_.StartDrawing(3), nullptr);
    store_.StopDrawing();
    ASSERT_NE(store_.Find(3)->picture.get(), &shared);
    ASSERT_TRUE(store_.Find(3)->picture->HavePixels());
    EXPECT_EQ(store_.Find(3)->picture->pixels, loaded);
}

// A later picture is only measured when loaded; drawn on before it is ever
// decoded, it comes out as the decode with the drawing, shared until then.
TEST_F(SpriteStoreTest, ALaterPictureIsDecodedWhenFirstNeeded)
{
    platform::SpriteStore store;
    store.SetSharedPictures({}, {own_});
    ASSERT_TRUE(store.Load(1, own_, ahead_));
    ASSERT_TRUE(store.Load(2, own_, ahead_));
    ASSERT_TRUE(store_.Load(3, own_, ahead_)); // decoded at once, as a reference
    const platform::Picture& reference = *store_.Find(3)->picture;
    platform::Picture& later = *store.Find(1)->picture;
    EXPECT_EQ(store.Find(2)->picture.get(), &later) << "shared like every picture that stays unchanged";
    EXPECT_EQ(later.width, reference.width);
    EXPECT_EQ(later.height, reference.height);
    EXPECT_EQ(store.Find(1)->width, reference.width);
    EXPECT_TRUE(later.pixels.empty()) << "not decoded at load";

    ASSERT_NE(store.StartDrawing(1), nullptr);
    store.Box(0, 0, 2, 1, platform::Rgb{1, 2, 3});
    store.StopDrawing();
    platform::Picture& drawnOn = *store.Find(1)->picture;
    ASSERT_NE(&drawnOn, &later) << "the other sprite keeps the picture as loaded";
    ASSERT_TRUE(drawnOn.HavePixels());
    platform::PixelBytes expected = reference.pixels;
    for (int x = 0; x < 2; ++x) {
        const std::uint8_t bgra[4] = {3, 2, 1, 255};
        std::memcpy(&expected[x * 4], bgra, 4);
    }
    EXPECT_EQ(drawnOn.pixels, expected);
    ASSERT_TRUE(later.HavePixels());
    EXPECT_EQ(later.pixels, reference.pixels);
}

TEST_F(SpriteStoreTest, APictureNoDecoderAcceptsIsToldOnce)
{
    static const std::uint8_t garbage[64] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store_.Load(7, garbage, ahead_));
    EXPECT_FALSE(store_.Load(8, garbage, ahead_));
    EXPECT_FALSE(store_.Load(9, nullptr, ahead_)); // no picture at all is no failed decode
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "hollyvane-christmas: the picture of sprite 7 cannot be decoded: no decoder accepts it\n");
    EXPECT_EQ(store_.Find(7), nullptr);
}

// A picture shrunk much keeps what every pixel gave: one light column in
// eight shows as a faint even grey, not as whole light or dark columns
// depending on where the samples fall.
TEST(StretchedPicture, ShrunkSmoothlyItAveragesEveryPixel)
{
    platform::Picture p;
    p.width = 256;
    p.height = 64;
    p.pixels.assign(static_cast<std::size_t>(p.width) * p.height * 4, 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; x += 8) {
            std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4];
            px[0] = px[1] = px[2] = 255;
        }
        for (int x = 0; x < p.width; ++x) p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4 + 3] = 255;
    }
    SDL_Surface* small = p.Stretched(32, 8, true);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(0, SDL_LockSurface(small));
    int lowest = 255, highest = 0;
    for (int y = 0; y < small->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(small->pixels) + y * small->pitch;
        for (int x = 0; x < small->w; ++x) {
            lowest = std::min<int>(lowest, row[x * 4 + 1]);
            highest = std::max<int>(highest, row[x * 4 + 1]);
        }
    }
    SDL_UnlockSurface(small);
    SDL_FreeSurface(small);
    // A whole light column would be 255, a dark one 0; their mean is 32.
    EXPECT_GE(lowest, 16);
    EXPECT_LE(highest, 64);
}

} // namespace

// The length of a picture's file, which a load lets leave memory once
// decoded: each embedded picture to its last byte; nothing for what is no
// PNG, is cut short, or has a broken chunk (nothing past it is touched).
TEST(PngFileLength, IsTheWholeFileOrNothing)
{
    for (const assets::Asset& a : {assets::RoomFrameA(), assets::NightBackdrop(), assets::SecondHand()}) {
        EXPECT_EQ(platform::PngFileLength(a.start, a.length), a.length);
        EXPECT_EQ(platform::PngFileLength(a.start, platform::kSpriteLoadBound), a.length);
        EXPECT_EQ(platform::PngFileLength(a.start, a.length - 1), 0u);
    }
    const assets::Asset hand = assets::SecondHand();
    std::vector<std::uint8_t> broken(hand.start, hand.start + hand.length);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {"signature", 1, 'X'},
        {"first chunk's type", 12, '#'},
        {"first chunk's length", 8, 0x7F},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = broken;
        bytes[c.at] = c.value;
        EXPECT_EQ(platform::PngFileLength(bytes.data(), bytes.size()), 0u) << c.what;
    }
    EXPECT_EQ(platform::PngFileLength(nullptr, 100), 0u);
}
