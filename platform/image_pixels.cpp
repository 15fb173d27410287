// Resampling straight-alpha pictures for the gadget facility's images.
#include "platform/gadgets.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// One resampling tap list per output pixel along one axis.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Taps> AxisTaps(int sourceLength, int targetLength)
{
    std::vector<Taps> taps(static_cast<std::size_t>(targetLength));
    const double ratio = static_cast<double>(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        Taps& t = taps[static_cast<std::size_t>(i)];
        if (ratio >= 1.0) {
            // Area average: the output pixel covers [i*ratio, (i+1)*ratio) of the source.
            const double begin = i * ratio;
            const double end = std::min((i + 1) * ratio, static_cast<double>(sourceLength));
            t.first = static_cast<int>(begin);
            for (int s = t.first; s < sourceLength && s < end; ++s) {
                const double overlap = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
                t.weights.push_back(overlap / ratio);
            }
        } else {
            // Bilinear between the two nearest source pixel centres, edges held.
            const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, sourceLength - 1.0);
            const int left = static_cast<int>(centre);
            const double fraction = centre - left;
            t.first = left;
            t.weights.push_back(1.0 - fraction);
            if (left + 1 < sourceLength) {
                t.weights.push_back(fraction);
            }
        }
    }
    return taps;
}

std::uint8_t ToByte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// Premultiplied colour and alpha, one double per channel.
std::vector<double> Premultiplied(const ImagePixels& source)
{
    const std::size_t count = static_cast<std::size_t>(source.width) * source.height;
    std::vector<double> premultiplied(count * 4);
    for (std::size_t p = 0; p < count; ++p) {
        const double alpha = source.bgra[p * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            premultiplied[p * 4 + c] = source.bgra[p * 4 + c] * alpha / 255.0;
        }
        premultiplied[p * 4 + 3] = alpha;
    }
    return premultiplied;
}

// The first pass: every row of the premultiplied pixels (sw wide, sh high)
// resampled across to tw pixels.
std::vector<double> ResampleAcross(const std::vector<double>& premultiplied, std::size_t sw, std::size_t sh,
                                   const std::vector<Taps>& across)
{
    const std::size_t tw = across.size();
    std::vector<double> rows(tw * sh * 4, 0.0);
    for (std::size_t y = 0; y < sh; ++y) {
        for (std::size_t x = 0; x < tw; ++x) {
            const Taps& t = across[x];
            double* out = &rows[(y * tw + x) * 4];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* in = &premultiplied[(y * sw + t.first + k) * 4];
                for (int c = 0; c < 4; ++c) {
                    out[c] += in[c] * t.weights[k];
                }
            }
        }
    }
    return rows;
}

// The second pass: the rows (tw wide) resampled down into the result's
// pixels, and the colour taken back out of the premultiplied form.
void ResampleDown(const std::vector<double>& rows, std::size_t tw, const std::vector<Taps>& down, ImagePixels& result)
{
    for (std::size_t y = 0; y < down.size(); ++y) {
        const Taps& t = down[y];
        for (std::size_t x = 0; x < tw; ++x) {
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* in = &rows[((t.first + k) * tw + x) * 4];
                for (int c = 0; c < 4; ++c) {
                    sum[c] += in[c] * t.weights[k];
                }
            }
            std::uint8_t* out = &result.bgra[(y * tw + x) * 4];
            const std::uint8_t alpha = ToByte(sum[3]);
            out[3] = alpha;
            for (int c = 0; c < 3; ++c) {
                out[c] = alpha == 0 ? 0 : ToByte(sum[c] * 255.0 / sum[3]);
            }
        }
    }
}

} // namespace

ImagePixels ResizePixels(const ImagePixels& source, int w, int h)
{
    ImagePixels result;
    if (w < 1 || h < 1 || source.width < 1 || source.height < 1 ||
        source.bgra.size() < static_cast<std::size_t>(source.width) * source.height * 4) {
        return result;
    }
    const std::vector<double> rows = ResampleAcross(Premultiplied(source), static_cast<std::size_t>(source.width),
                                                    static_cast<std::size_t>(source.height), AxisTaps(source.width, w));
    result.width = w;
    result.height = h;
    result.bgra.assign(static_cast<std::size_t>(w) * h * 4, 0);
    ResampleDown(rows, static_cast<std::size_t>(w), AxisTaps(source.height, h), result);
    return result;
}

} // namespace platform
