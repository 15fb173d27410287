// The idle watcher's waits on Linux: the desktop's sources, the termination pipe, the scene's process and one timer, in one poll.
#include <poll.h>

#include <ctime>
#include <memory>
#include <utility>

#include "platform/backends.h"
#include "platform/idle.h"
#include "platform/posix/posix_child.h"
#include "platform/termination.h"

namespace platform {

namespace {

// How long the scene has to end when asked before it is killed: the watcher
// itself must be gone within a second of its own end request.
constexpr int kSceneGraceMs = 700;

// The monotonic clock keeps a deadline in place when the system's time is set.
long MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// A negative timeoutMs is poll's wait without end, so any time left is sooner: -1 and 500 give
// 500, 200 and 500 give 200. A deadline already passed counts as 0, for a negative result would
// wait for ever.
int Sooner(int timeoutMs, long leftMs)
{
    if (leftMs < 0) leftMs = 0;
    return timeoutMs < 0 || leftMs < timeoutMs ? static_cast<int>(leftMs) : timeoutMs;
}

class PosixIdleWatch final : public IdleWatch {
public:
    PosixIdleWatch(std::vector<std::unique_ptr<IdleSource>> signals, std::vector<std::unique_ptr<IdleSource>> state)
        : candidates_(std::move(signals)), stateCandidates_(std::move(state))
    {
    }

    // Of the signals, the first that begins is kept and the later ones are not tried; of the state
    // sources, every one that begins joins it. Without a signal the state sources are not begun at
    // all.
    bool Begin(std::uint32_t idleMs, std::string& signalName) override
    {
        for (auto& candidate : candidates_) {
            if (!candidate->Begin(idleMs)) continue;
            signalName = candidate->Name();
            sources_.push_back(std::move(candidate));
            break;
        }
        // Lets go of the signals that failed or were not tried; the chosen one has already moved
        // to sources_.
        candidates_.clear();
        if (sources_.empty()) return false;
        for (auto& candidate : stateCandidates_) {
            if (!candidate->Begin(idleMs)) continue;
            signalName += ", " + candidate->Name();
            sources_.push_back(std::move(candidate));
        }
        stateCandidates_.clear();
        return true;
    }

    void Wait(std::vector<IdleEvent>& events) override
    {
        const std::size_t before = events.size();
        // Events kept from EndScene count as new here, so with one waiting the blocking loop is
        // skipped.
        events.insert(events.end(), pending_.begin(), pending_.end());
        pending_.clear();
        while (events.size() == before) WaitOnce(events, true);
        // What else has already happened comes along.
        WaitOnce(events, false);
    }

    // There is one timer: setting it again replaces the earlier deadline.
    void SetTimer(std::uint32_t ms) override { deadline_ = MonotonicMs() + ms; }
    void CancelTimer() override { deadline_ = -1; }

    // The scene inherits the session bus's address that start-up made sure
    // of (PrepareSessionBus): no bus is started under it either.
    bool StartScene() override { return scene_.Start({"hollyvane-christmas", "/s"}); }

    // Blocks until the child is collected. End collects it itself, so WaitOnce can no longer see
    // it end; the event is kept for the next Wait instead.
    void EndScene() override
    {
        if (!scene_.Running()) return;
        scene_.End(kSceneGraceMs);
        pending_.push_back(IdleEvent::SceneEnded);
    }

private:
    void WaitOnce(std::vector<IdleEvent>& events, bool block)
    {
        std::vector<int> descriptors;
        int timeoutMs = -1;
        // The lists are built anew on each pass, as the scene's descriptor comes and goes with its
        // process.
        for (auto& source : sources_) source->PrepareWait(descriptors, timeoutMs);
        if (deadline_ >= 0) timeoutMs = Sooner(timeoutMs, deadline_ - MonotonicMs());
        // Without a process descriptor nothing wakes poll when the scene ends, so Reaped is asked
        // at least every 200 ms.
        if (scene_.Running() && scene_.Descriptor() < 0) timeoutMs = Sooner(timeoutMs, ChildProcess::kPollMs);
        std::vector<pollfd> fds;
        for (int fd : {TerminationDescriptor(), scene_.Descriptor()})
            if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
        for (int fd : descriptors) fds.push_back(pollfd{fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), block ? timeoutMs : 0);
        // What poll returned is not looked at: each source is asked after every wake, so a timeout
        // or an interrupted call merely adds no event.
        for (auto& source : sources_) source->Collect(events);
        // Reaped forgets the child once it is collected, so one ending gives one event.
        if (scene_.Running() && scene_.Reaped()) events.push_back(IdleEvent::SceneEnded);
        if (deadline_ >= 0 && MonotonicMs() >= deadline_) {
            // Cleared before the next pass, so the timer fires once for each SetTimer.
            deadline_ = -1;
            events.push_back(IdleEvent::TimerFired);
        }
        if (TerminationRequested() && !endReported_) {
            endReported_ = true;
            events.push_back(IdleEvent::EndRequested);
        }
    }

    std::vector<std::unique_ptr<IdleSource>> candidates_;
    std::vector<std::unique_ptr<IdleSource>> stateCandidates_;
    std::vector<std::unique_ptr<IdleSource>> sources_;
    std::vector<IdleEvent> pending_;
    ChildProcess scene_;
    long deadline_ = -1;
    bool endReported_ = false;
};

} // namespace

std::unique_ptr<IdleWatch> NewIdleWatch(std::vector<std::unique_ptr<IdleSource>> signals,
                                        std::vector<std::unique_ptr<IdleSource>> sessionState)
{
    return std::make_unique<PosixIdleWatch>(std::move(signals), std::move(sessionState));
}

} // namespace platform
