// Ogg Vorbis sample streams read from memory (platform/vorbis/, over libvorbisfile).
#pragma once

#include "platform/sample_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Opens an Ogg Vorbis stream lying in memory (read where it lies, never
// copied) to decode it from its first sample to 16-bit signed PCM at the
// channel count and rate of its first link. Null when the stream does not
// open or reports no channel, no rate or no samples. It gives at most the
// samples the stream claims (and kMaxPcmBytes); a gap in the data is skipped
// and a damaged stream ends where decoding can go no further. The bytes must
// outlive the stream. Where the system lets a file's pages go
// (platform/file_pages.h), the stream lets the pages it has read go behind
// it, and all of them when it closes. Fits OpenSampleStream.
std::unique_ptr<SampleStream> OpenOggVorbis(const std::uint8_t* data, std::size_t length);

// Decodes a whole Ogg Vorbis stream into memory: exactly what OpenOggVorbis
// gives when read to its end. False when it does not open or gives no
// sample. For tests and measurements.
bool DecodeOggVorbis(const std::uint8_t* data, std::size_t length, PcmSound& pcm);

} // namespace platform
