// The sound facility built from an output device and our own mixer.
#include "platform/mixing_sound.h"

#include "platform/file_pages.h"
#include "platform/large_blocks.h"

#include <utility>

namespace platform {

namespace {

// Where the system cannot let a file's pages go, a loaded sound's bytes are
// all touched at once, so that its whole footprint is there from the load on
// (a few milliseconds for the ten tracks) rather than creeping up over the
// first cycle of the playlist.
void TouchEveryPage(const std::uint8_t* data, std::size_t length)
{
    constexpr std::size_t kPage = 4096;
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < length; i += kPage) sink = sink ^ data[i];
    if (length > 0) sink = sink ^ data[length - 1];
}

// A decoder is a few hundred small blocks, of sizes that differ from one
// track to the next: the memory they held goes back to the system, so that
// track after track does not leave the free memory a little larger.
void Free(std::unique_ptr<SampleStream> stream)
{
    if (!stream) return;
    stream.reset();
    GiveFreedMemoryBack();
}

} // namespace

// Holds the device's lock (which its pulls run under) for a short change of
// the mixer's state. No open device, no pulls, nothing to lock.
class MixingSound::Locked {
public:
    explicit Locked(MixingSound& sound) : device_(sound.open_ ? &sound.device_ : nullptr)
    {
        if (device_ != nullptr) device_->Lock();
    }
    ~Locked()
    {
        if (device_ != nullptr) device_->Unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SoundDevice* device_;
};

MixingSound::MixingSound(SoundDevice& device, OpenSampleStream openOgg) : device_(device), openOgg_(openOgg) {}

MixingSound::~MixingSound()
{
    Release();
}

int MixingSound::InitSound()
{
    if (open_) return 1;
    open_ = device_.Open(mixer_);
    return open_ ? 1 : 0;
}

void MixingSound::UseOggDecoder()
{
    oggDecoder_ = true;
}

int MixingSound::LoadSound(int n, const std::uint8_t* data, std::size_t length)
{
    // Opening checks the stream's headers and learns its length; the decoder
    // is closed again at once, and each play opens its own.
    const bool opened = open_ && oggDecoder_ && openOgg_(data, length) != nullptr;
    // A failed load leaves the number without a sound, whatever it held.
    std::unique_ptr<SampleStream> old;
    {
        Locked lock(*this);
        old = opened ? mixer_.Load(n) : mixer_.Unload(n);
    }
    if (opened) {
        sources_[n] = Source{data, length};
        // Closing the decoder that checked it let its pages go; where the
        // system cannot, they are all touched now instead.
        if (!CanLetFilePagesGo()) TouchEveryPage(data, length);
    } else {
        sources_.erase(n);
    }
    return opened ? 1 : 0;
}

void MixingSound::SoundVolume(int n, int volume)
{
    Locked lock(*this);
    mixer_.SetVolume(n, volume);
}

int MixingSound::PlaySound(int n)
{
    if (!open_) return 0;
    auto source = sources_.find(n);
    std::unique_ptr<SampleStream> stream =
        source != sources_.end() ? openOgg_(source->second.data, source->second.length) : nullptr;
    bool started = false;
    {
        Locked lock(*this);
        started = mixer_.Play(n, stream);
    }
    // stream now holds the sound's previous playing (or the one not taken),
    // freed here outside the lock.
    Free(std::move(stream));
    return started ? 1 : 0;
}

int MixingSound::SoundStatus(int n)
{
    std::unique_ptr<SampleStream> finished;
    int status = kSoundMissing;
    {
        Locked lock(*this);
        status = mixer_.Status(n);
        // A sound that has played to its end gives its decoder back.
        if (status == kSoundStopped) finished = mixer_.TakeStopped(n);
    }
    Free(std::move(finished));
    return status;
}

void MixingSound::CloseSound()
{
    if (!open_) return;
    {
        Locked lock(*this);
        mixer_.StopAll();
    }
    device_.Close();
    open_ = false;
    // The decoders of the sounds cut off go back at once.
    for (const auto& source : sources_) Free(mixer_.TakeStopped(source.first));
}

void MixingSound::Release()
{
    if (open_) {
        {
            Locked lock(*this);
            mixer_.StopAll();
        }
        device_.Close();
        open_ = false;
    }
    mixer_.Clear();
    sources_.clear();
    oggDecoder_ = false;
}

} // namespace platform
