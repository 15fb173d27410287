// Inside the SDL backend: the work the screen hands to other threads, and how it is joined.
//
// Pictures are decoded ahead while the screen opens, and large pictures are
// scaled ahead for the software renderer as soon as their displayed size is
// known, one after another, so that at most one picture is held both decoded
// and scaled. Every worker is joined before what it reads goes away: a decode
// before the screen closes (and so before the imaging service stops), a
// scaling before its picture changes or goes, and before its texture goes.
// When no thread can be started, the work is done later on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/decoders.h"
#include "platform/threads.h"

namespace platform {

// A sprite load of png (LoadSpritePixels); then, where png lies in a file
// (the program's own), its pages leave memory: a picture is decoded once,
// and again only when pixels let go are needed, which reads them back.
bool LoadPicturePixels(const std::uint8_t* png, DecodedImage& image);
// How many bytes the PNG file at png has (its chunks up to the end chunk,
// read within bound bytes); 0 when it is no PNG or reaches past bound.
std::size_t PngFileLength(const std::uint8_t* png, std::size_t bound);

class DecodeAhead {
public:
    DecodeAhead() = default;
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;
    ~DecodeAhead() { Join(); }

    // Starts a sprite load of each picture on a thread of its own, in order,
    // unless one is running already; forgets (after waiting for) the decodes
    // of any other pictures started before.
    void Start(const std::vector<const std::uint8_t*>& pictures);
    // The load of png made ahead, waited for: false when none was started,
    // else loaded and image are what LoadSpritePixels gave.
    bool Take(const std::uint8_t* png, bool& loaded, DecodedImage& image);
    // Waits for every decode still running and drops what they gave.
    void Join();

private:
    struct Result {
        bool loaded = false;
        DecodedImage image;
    };
    std::unordered_map<const std::uint8_t*, std::future<Result>> running_;
};

// The end of the last scaling started, which the next one waits for.
std::shared_future<void>& LastScaling();
// Whether a scaling started on another thread has not ended yet (its
// decoded pixels let go); WaitForScalings waits until none runs.
bool ScalingUnderway();
void WaitForScalings();

// Starts scale, a scaling, on another thread once the scalings started
// before it are done; copy is its result, and waits for it when it goes.
// False (and nothing started) when no thread could be had. Called from the
// renderer's thread only.
template <typename Copy>
bool ScaleAhead(std::function<Copy()> scale, std::future<Copy>& copy)
{
    // One scaling after another: each holds a picture's decoded pixels
    // besides its copy, and together they would hold every picture twice.
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> next = done->get_future().share();
    copy = StartThread([before = LastScaling(), done, scale = std::move(scale)] {
        if (before.valid()) before.wait();
        struct Done {
            std::promise<void>& promise;
            ~Done() { promise.set_value(); }
        } told{*done};
        return scale();
    });
    if (!copy.valid()) return false;
    LastScaling() = next;
    return true;
}

} // namespace platform
