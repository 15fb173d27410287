// Benchmark: PrepareMusic decoding the ten tracks through the real sound facility, against oggdec on the same files, and the peak memory it takes.
#include "assets/catalogue.h"
#include "platform/backends.h"
#include "platform/sound.h"
#include "scene/playlist.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 3;

double Milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double ChildrenCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double Megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

bool RunOggdec(const std::string& file)
{
    std::vector<std::string> args = {"oggdec", "-Q", "-o", "/dev/null", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "oggdec", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main()
{
    // The disk driver into /dev/null stands in for a sound card, so the
    // facility loads as it does on a machine with one.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);

    platform::Sound& sound = platform::SdlSoundBackend();
    const settings::MusicSettings music{1, 100};

    // The device is opened first so that its own cost (SDL's audio libraries,
    // the audio thread) is told apart from the music's; PrepareMusic's own
    // opening then does nothing.
    // The ten streams are part of the program image; reading them brings
    // their pages in, which is the program's size, not the music's memory.
    // They are read once before the baseline so that only the music's own
    // memory is measured.
    const double atStart = PeakMegabytes();
    std::size_t streamBytes = 0;
    volatile unsigned sink = 0;
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        for (std::size_t i = 0; i < track.length; i += 512) sink = sink + track.start[i];
        streamBytes += track.length;
    }
    const double withStreams = PeakMegabytes();
    sound.InitSound();
    const double baseline = PeakMegabytes();
    double prepareCpu = 1e30;
    double prepareWall = 1e30;
    double peak = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        double cpu0 = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
        double wall0 = Milliseconds(CLOCK_MONOTONIC);
        scene::Playlist playlist;
        scene::PrepareMusic(sound, music, playlist);
        prepareCpu = std::min(prepareCpu, Milliseconds(CLOCK_THREAD_CPUTIME_ID) - cpu0);
        prepareWall = std::min(prepareWall, Milliseconds(CLOCK_MONOTONIC) - wall0);
        if (round == 0) peak = PeakMegabytes();
        for (int k = 1; k <= assets::kTrackCount; ++k) {
            if (sound.SoundStatus(k) != platform::kSoundStopped) {
                std::printf("track %d did not load: no figures\n", k);
                return 1;
            }
        }
        platform::ReleaseSounds();
        sound.InitSound();
    }
    platform::ReleaseSounds();

    // The decoded sizes, one track at a time (after the peak was read).
    std::size_t decoded = 0;
    std::size_t largest = 0;
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        platform::PcmSound pcm;
        platform::DecodeOggVorbis(track.start, track.length, pcm);
        std::size_t bytes = pcm.frames * static_cast<std::size_t>(pcm.channels) * 2;
        decoded += bytes;
        largest = std::max(largest, bytes);
    }

    // oggdec on the same ten streams, written out as files.
    char dir[] = "/tmp/hvmusicbench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    std::vector<std::string> files;
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        files.push_back(std::string(dir) + "/MusicTrack" + std::to_string(k) + ".ogg");
        FILE* f = std::fopen(files.back().c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(track.start, 1, track.length, f);
        std::fclose(f);
    }
    double oggdecCpu = 1e30;
    double oggdecWall = 1e30;
    bool oggdecRan = true;
    for (int round = 0; round < kRounds && oggdecRan; ++round) {
        double cpu0 = ChildrenCpuMilliseconds();
        double wall0 = Milliseconds(CLOCK_MONOTONIC);
        for (const std::string& f : files) oggdecRan = oggdecRan && RunOggdec(f);
        oggdecCpu = std::min(oggdecCpu, ChildrenCpuMilliseconds() - cpu0);
        oggdecWall = std::min(oggdecWall, Milliseconds(CLOCK_MONOTONIC) - wall0);
    }
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(dir);

    const double budget = Megabytes(decoded + largest);
    std::printf("ten tracks: %.1f MB of PCM, the largest %.1f MB\n", Megabytes(decoded), Megabytes(largest));
    std::printf("PrepareMusic: %.0f ms CPU, %.0f ms wall (best of %d)\n", prepareCpu, prepareWall, kRounds);
    if (oggdecRan) {
        std::printf("oggdec:       %.0f ms CPU, %.0f ms wall (best of %d, ten processes)\n", oggdecCpu, oggdecWall,
                    kRounds);
        std::printf("goal PrepareMusic no slower than oggdec (CPU): %s\n", prepareCpu <= oggdecCpu ? "met" : "MISSED");
    } else {
        std::printf("oggdec: not found or failed (package vorbis-tools)\n");
    }
    std::printf("peak memory: %.1f MB at start, %.1f MB with the streams read (%.1f MB of Ogg),\n"
                "             %.1f MB with the device open, %.1f MB after PrepareMusic\n",
                atStart, withStreams, Megabytes(streamBytes), baseline, peak);
    std::printf("music's peak: %.1f MB\n", peak - baseline);
    std::printf("goal within decoded size + largest track (%.1f MB): %s\n", budget,
                peak - baseline <= budget ? "met" : "MISSED");
    return 0;
}
