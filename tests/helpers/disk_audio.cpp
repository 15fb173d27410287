// Test helper: reading what SDL's disk audio driver wrote.
#include "helpers/disk_audio.h"

#include "helpers/xvfb.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace hv::test {

std::vector<std::int16_t> ReadDiskAudioLeft(const std::string& path)
{
    const std::string raw = ReadFile(path);
    std::vector<std::int16_t> left(raw.size() / 4);
    for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], raw.data() + 4 * i, 2);
    return left;
}

double Rms(const std::int16_t* s, std::size_t count)
{
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(count));
}

long long FileBytes(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace hv::test
