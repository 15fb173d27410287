// Benchmark: the scene's music through the real sound facility: PrepareMusic's cost, the first note, the memory it holds, and a whole cycle of the playlist.
#include "assets/catalogue.h"
#include "platform/backends.h"
#include "platform/ogg_vorbis.h"
#include "platform/sound.h"
#include "scene/playlist.h"
#include "settings/settings.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 3;
constexpr int kFirstNoteRounds = 9;

double Milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double CpuMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double StatusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0.0;
}

// Starts a new peak of the resident set from the present one.
void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double Megabytes(std::size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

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

// The real facility, counting the tracks the playlist starts.
class CountingSound final : public platform::Sound {
public:
    explicit CountingSound(platform::Sound& real) : real_(real) {}
    int InitSound() override { return real_.InitSound(); }
    void UseOggDecoder() override { real_.UseOggDecoder(); }
    int LoadSound(int n, const std::uint8_t* data, std::size_t length) override
    {
        return real_.LoadSound(n, data, length);
    }
    void SoundVolume(int n, int volume) override { real_.SoundVolume(n, volume); }
    int PlaySound(int n) override
    {
        ++starts;
        lastStarted = n;
        return real_.PlaySound(n);
    }
    int SoundStatus(int n) override { return real_.SoundStatus(n); }
    void CloseSound() override { real_.CloseSound(); }
    int starts = 0;
    int lastStarted = 0;

private:
    platform::Sound& real_;
};

// Frames of the device's output file so far (44,100 Hz, 16-bit stereo), and
// the first of them from `from` on whose left sample is not silent.
std::size_t OutputFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::size_t>(in.tellg()) / 4 : 0;
}

bool FirstSound(const std::string& path, std::size_t from, std::size_t& frame)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * 4));
    std::int16_t pair[2];
    for (std::size_t i = from; in.read(reinterpret_cast<char*>(pair), 4); ++i) {
        if (pair[0] != 0) {
            frame = i;
            return true;
        }
    }
    return false;
}

} // namespace

int main()
{
    // SDL's disk driver stands in for a sound card, so the facility works
    // as it does on a machine with one.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);

    platform::Sound& real = platform::SdlSoundBackend();
    CountingSound sound(real);
    const settings::MusicSettings music{1, 100};

    // The ten streams are part of the program image; reading them brings
    // their pages in, which is the program's size, not the music's memory.
    // They are read once before the baseline so that only the music's own
    // memory is measured. The device is opened first so that its own cost
    // (SDL's audio libraries, the audio thread) is told apart from the music's.
    const double atStart = StatusMegabytes("VmHWM");
    std::size_t streamBytes = 0;
    volatile unsigned sink = 0;
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        for (std::size_t i = 0; i < track.length; i += 512) sink = sink + track.start[i];
        streamBytes += track.length;
    }
    const double withStreams = StatusMegabytes("VmHWM");
    const double initCpu0 = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
    const double initWall0 = Milliseconds(CLOCK_MONOTONIC);
    sound.InitSound();
    const double initCpu = Milliseconds(CLOCK_THREAD_CPUTIME_ID) - initCpu0;
    const double initWall = Milliseconds(CLOCK_MONOTONIC) - initWall0;
    const double baseline = StatusMegabytes("VmRSS");

    // PrepareMusic, as the scene calls it before its first frame.
    double prepareCpu = 1e30;
    double prepareWall = 1e30;
    double prepared = 0.0;
    double preparePeak = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        ResetPeak();
        double cpu0 = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
        double wall0 = Milliseconds(CLOCK_MONOTONIC);
        scene::Playlist playlist;
        scene::PrepareMusic(sound, music, playlist);
        prepareCpu = std::min(prepareCpu, Milliseconds(CLOCK_THREAD_CPUTIME_ID) - cpu0);
        prepareWall = std::min(prepareWall, Milliseconds(CLOCK_MONOTONIC) - wall0);
        if (round == 0) {
            prepared = StatusMegabytes("VmRSS");
            preparePeak = StatusMegabytes("VmHWM");
        }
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

    // The first note: from the playlist starting track 1 to its first
    // audible sample leaving the device, which the disk driver writes in
    // real time. The track's own silent lead-in is not counted.
    platform::PcmSound track1;
    {
        assets::Asset t = assets::MusicTrack(1);
        platform::DecodeOggVorbis(t.start, t.length, track1);
    }
    std::size_t leadIn = 0;
    while (leadIn < track1.frames && track1.samples[leadIn * static_cast<std::size_t>(track1.channels)] == 0) ++leadIn;
    const double leadInMs = static_cast<double>(leadIn) * 1000.0 / static_cast<double>(track1.rate);
    track1 = platform::PcmSound{};
    char rawPath[] = "/tmp/hvmusicbench.XXXXXX";
    int rawFd = mkstemp(rawPath);
    if (rawFd < 0) return 1;
    close(rawFd);
    setenv("SDL_DISKAUDIOFILE", rawPath, 1);
    std::vector<double> firstNotes;
    for (int round = 0; round < kFirstNoteRounds; ++round) {
        scene::Playlist playlist;
        scene::PrepareMusic(sound, music, playlist);
        // Let the device settle into its pace before the track starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::size_t before = OutputFrames(rawPath);
        const double start = Milliseconds(CLOCK_MONOTONIC);
        scene::AdvancePlaylist(sound, playlist);
        std::size_t frame = 0;
        while (Milliseconds(CLOCK_MONOTONIC) - start < 5000.0 + leadInMs) {
            if (FirstSound(rawPath, before, frame)) {
                firstNotes.push_back(Milliseconds(CLOCK_MONOTONIC) - start - leadInMs);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        platform::ReleaseSounds();
    }
    std::remove(rawPath);

    // A whole cycle of the playlist and the start of the next, run faster
    // than real time (the disk driver without its pause), with the memory
    // read at every track's start.
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    std::vector<double> rssAtStart;
    double cycleCpu = 0.0;
    double cycleWall = 0.0;
    double cyclePeak = 0.0;
    {
        sound.InitSound();
        scene::Playlist playlist;
        sound.starts = 0;
        const double cpu0 = CpuMilliseconds(RUSAGE_SELF);
        const double main0 = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall0 = Milliseconds(CLOCK_MONOTONIC);
        scene::PrepareMusic(sound, music, playlist);
        ResetPeak();
        int seen = 0;
        while (sound.starts <= assets::kTrackCount) {
            scene::AdvancePlaylist(sound, playlist);
            if (sound.starts != seen) {
                seen = sound.starts;
                rssAtStart.push_back(StatusMegabytes("VmRSS"));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        cycleWall = Milliseconds(CLOCK_MONOTONIC) - wall0;
        // The audio thread's work: the process's CPU less the main thread's.
        cycleCpu = (CpuMilliseconds(RUSAGE_SELF) - cpu0) - (Milliseconds(CLOCK_THREAD_CPUTIME_ID) - main0);
        cyclePeak = StatusMegabytes("VmHWM");
        platform::ReleaseSounds();
    }
    unsetenv("SDL_DISKAUDIODELAY");

    // The decoded sizes, one track at a time.
    std::size_t decoded = 0;
    double seconds = 0.0;
    for (int k = 1; k <= assets::kTrackCount; ++k) {
        assets::Asset track = assets::MusicTrack(k);
        platform::PcmSound pcm;
        platform::DecodeOggVorbis(track.start, track.length, pcm);
        decoded += pcm.frames * static_cast<std::size_t>(pcm.channels) * 2;
        seconds += static_cast<double>(pcm.frames) / static_cast<double>(pcm.rate);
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
    bool oggdecRan = true;
    for (int round = 0; round < kRounds && oggdecRan; ++round) {
        double cpu0 = CpuMilliseconds(RUSAGE_CHILDREN);
        for (const std::string& f : files) oggdecRan = oggdecRan && RunOggdec(f);
        oggdecCpu = std::min(oggdecCpu, CpuMilliseconds(RUSAGE_CHILDREN) - cpu0);
    }
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(dir);

    std::printf("ten tracks: %.1f s of music, %.1f MB as PCM, %.1f MB as Ogg Vorbis\n", seconds, Megabytes(decoded),
                Megabytes(streamBytes));
    std::printf("opening the device (SDL's disk driver): %.1f ms CPU, %.1f ms wall\n", initCpu, initWall);
    std::printf("PrepareMusic with the device open: %.1f ms CPU, %.1f ms wall (best of %d)\n", prepareCpu, prepareWall,
                kRounds);
    std::printf("memory: %.1f MB peak at start, %.1f MB peak with the streams read, %.1f MB with the device open\n",
                atStart, withStreams, baseline);
    std::printf("music's memory after PrepareMusic: %.1f MB held, %.1f MB at its peak\n", prepared - baseline,
                preparePeak - baseline);
    std::sort(firstNotes.begin(), firstNotes.end());
    const bool allHeard = firstNotes.size() == static_cast<std::size_t>(kFirstNoteRounds);
    if (allHeard)
        std::printf("first note: %.0f ms after the playlist starts track 1 (median of %d, the worst %.0f ms;\n"
                    "  its %.0f ms lead-in not counted; the disk driver writes a block of 23 ms at a time\n"
                    "  through a buffered file, so the figure is good to about 25 ms)\n",
                    firstNotes[firstNotes.size() / 2], kFirstNoteRounds, firstNotes.back(), leadInMs);
    else
        std::printf("first note: none within 5 s in %zu of %d rounds\n", kFirstNoteRounds - firstNotes.size(),
                    kFirstNoteRounds);
    std::printf("goal first note within 100 ms: %s\n", allHeard && firstNotes.back() <= 100.0 ? "met" : "MISSED");
    std::printf("a whole cycle and the start of track 1 again (%d starts), faster than real time: %.0f ms wall,\n"
                "  %.0f ms CPU off the main thread (playing, decoding included)\n",
                sound.starts, cycleWall, cycleCpu);
    if (oggdecRan)
        std::printf("  oggdec on the same ten: %.0f ms CPU (best of %d, ten processes)\n", oggdecCpu, kRounds);
    else
        std::printf("  oggdec: not found or failed (package vorbis-tools)\n");
    std::printf("resident set at each track's start (MB):");
    for (double rss : rssAtStart) std::printf(" %.1f", rss);
    std::printf("\n  peak over the cycle %.1f MB (music's share %.1f MB)\n", cyclePeak, cyclePeak - baseline);
    const double growth = rssAtStart.size() > 1 ? rssAtStart.back() - rssAtStart[1] : 0.0;
    std::printf("growth from track 2's start to track 1's second start: %.1f MB\n", growth);
    std::printf("goal no growth over the cycle (within 1 MB): %s\n",
                rssAtStart.size() > assets::kTrackCount && growth <= 1.0 ? "met" : "MISSED");
    return 0;
}
