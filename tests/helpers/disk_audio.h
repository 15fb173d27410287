// Test helper: reading what SDL's disk audio driver wrote (44,100 Hz, signed 16-bit little-endian stereo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hv::test {

constexpr std::size_t kDiskAudioRate = 44100;

// The left samples of a disk audio file (the tracks are mono: right is the same); empty when there is none.
std::vector<std::int16_t> ReadDiskAudioLeft(const std::string& path);
// Root mean square of count samples from s.
double Rms(const std::int16_t* s, std::size_t count);
// The size of a file in bytes, -1 when there is none.
long long FileBytes(const std::string& path);

} // namespace hv::test
