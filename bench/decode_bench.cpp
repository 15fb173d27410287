// Benchmark: the 107 scene sprites and the logo decoded through the decoder registry, against plain libspng on the same bytes.
#include "assets/catalogue.h"
#include "imaging/image_decoder.h"
#include "platform/decoders.h"

#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// CPU time of this thread: the machine is shared, so wall time mostly measures the neighbours.
double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// What the scene and the dialog load: sprites 1 to 107, then image 1.
struct Load {
    assets::Asset asset;
    bool image;
};

std::vector<Load> SceneLoads()
{
    std::vector<Load> loads;
    for (int sprite = 1; sprite <= 107; ++sprite) loads.push_back({assets::SpriteAsset(sprite), false});
    loads.push_back({assets::LogoImage(), true});
    return loads;
}

// Through the runtime's loads, the way the scene makes its sprites and the dialog its image.
double ThroughDecoder(const std::vector<Load>& loads, std::size_t& bytes)
{
    const double start = CpuMilliseconds();
    for (const Load& load : loads) {
        platform::DecodedImage out;
        const bool made = load.image ? platform::LoadImagePixels(load.asset.start, out)
                                     : platform::LoadSpritePixels(load.asset.start, out);
        if (!made) {
            std::fprintf(stderr, "a load failed\n");
            return -1;
        }
        bytes += out.pixels.size();
    }
    return CpuMilliseconds() - start;
}

// Plain libspng from memory into a fresh buffer, red, green, blue, alpha, transparency applied.
double PlainLibspng(const std::vector<Load>& loads, std::size_t& bytes)
{
    const double start = CpuMilliseconds();
    for (const Load& load : loads) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, load.asset.start, load.asset.length);
        std::size_t size = 0;
        if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) != 0) {
            std::fprintf(stderr, "plain decode failed\n");
            spng_ctx_free(ctx);
            return -1;
        }
        std::vector<std::uint8_t> pixels(size);
        const int result = spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        spng_ctx_free(ctx);
        if (result != 0) {
            std::fprintf(stderr, "plain decode failed\n");
            return -1;
        }
        bytes += pixels.size();
    }
    return CpuMilliseconds() - start;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    if (imaging::RegisterSystemImageDecoder() != 1) {
        std::fprintf(stderr, "the imaging service did not start\n");
        return 1;
    }
    const std::vector<Load> loads = SceneLoads();
    constexpr int kRounds = 15;
    std::vector<double> decoder;
    std::vector<double> plain;
    std::size_t decoderBytes = 0;
    std::size_t plainBytes = 0;
    // One warm-up round each, then rounds that alternate, so both sides meet the same machine load.
    ThroughDecoder(loads, decoderBytes);
    PlainLibspng(loads, plainBytes);
    decoderBytes = plainBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        decoder.push_back(ThroughDecoder(loads, decoderBytes));
        plain.push_back(PlainLibspng(loads, plainBytes));
    }
    if (*std::min_element(decoder.begin(), decoder.end()) < 0 || *std::min_element(plain.begin(), plain.end()) < 0)
        return 1;
    if (decoderBytes != plainBytes) {
        std::fprintf(stderr, "the two sides decoded different amounts: %zu and %zu bytes\n", decoderBytes, plainBytes);
        return 1;
    }

    const double d = Median(decoder);
    const double p = Median(plain);
    std::printf("decode_bench: %zu loads (107 sprites and the logo) per round, %d rounds, median thread CPU time\n",
                loads.size(), kRounds);
    std::printf("  through the decoder registry: %8.2f ms per round\n", d);
    std::printf("  plain libspng, same bytes:    %8.2f ms per round\n", p);
    std::printf("  overhead: %.1f %% (goal: under 10 %%)\n", (d - p) / p * 100.0);
    return 0;
}
