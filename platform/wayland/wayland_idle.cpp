// The compositor's idle signal: ext_idle_notifier_v1 (sway 1.8+, Hyprland, labwc, KWin 5.27+, niri), else org_kde_kwin_idle (KWin, sway 1.7).
//
// Both report no input on the seat for a given time and the input that
// follows; an application's idle inhibitor (idle-inhibit protocol) holds the
// report back, which is all the inhibiting the watcher needs here. Neither
// keeps the display awake. The first seat is watched: every desktop this
// serves has one.
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/backends.h"
#include "platform/idle.h"

namespace platform {

namespace {

class WaylandIdleSource final : public IdleSource {
public:
    ~WaylandIdleSource() override
    {
        if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
        if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
        if (extNotifier_) ext_idle_notifier_v1_destroy(extNotifier_);
        if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
        if (seat_) wl_seat_destroy(seat_);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
    }

    std::string Name() const override { return extNotifier_ ? "ext_idle_notifier_v1" : "org_kde_kwin_idle"; }

    bool Begin(std::uint32_t idleMs) override
    {
        display_ = wl_display_connect(nullptr);
        if (!display_) return false;
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {Global, GlobalRemove};
        wl_registry_add_listener(registry_, &listener, this);
        if (wl_display_roundtrip(display_) < 0 || !seat_ || (!extNotifier_ && !kdeIdle_)) return false;
        if (extNotifier_) {
            extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, idleMs, seat_);
            static const ext_idle_notification_v1_listener events = {Idled, Resumed};
            ext_idle_notification_v1_add_listener(extNotification_, &events, this);
        } else {
            kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, idleMs);
            static const org_kde_kwin_idle_timeout_listener events = {Idled, Resumed};
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &events, this);
        }
        return wl_display_flush(display_) >= 0 || errno == EAGAIN;
    }

    void PrepareWait(std::vector<int>& descriptors, int&) override
    {
        if (lost_) return;
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        reading_ = true;
        wl_display_flush(display_);
        descriptors.push_back(wl_display_get_fd(display_));
    }

    void Collect(std::vector<IdleEvent>& events) override
    {
        if (lost_) return;
        if (reading_) {
            reading_ = false;
            pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
            if (::poll(&fd, 1, 0) > 0) {
                wl_display_read_events(display_);
            } else {
                wl_display_cancel_read(display_);
            }
        }
        wl_display_dispatch_pending(display_);
        events.insert(events.end(), queued_.begin(), queued_.end());
        queued_.clear();
        if (wl_display_get_error(display_) != 0) {
            lost_ = true;
            events.push_back(IdleEvent::SignalLost);
        }
    }

private:
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
    {
        auto* self = static_cast<WaylandIdleSource*>(data);
        if (!self->seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
            self->extNotifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
            self->kdeIdle_ =
                static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
        }
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    template <typename Object>
    static void Idled(void* data, Object*)
    {
        static_cast<WaylandIdleSource*>(data)->Report(IdleEvent::Idle);
    }
    template <typename Object>
    static void Resumed(void* data, Object*)
    {
        static_cast<WaylandIdleSource*>(data)->Report(IdleEvent::Active);
    }

    // Events may be dispatched while a wait is prepared: kept until Collect.
    void Report(IdleEvent event) { queued_.push_back(event); }

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* extNotifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* extNotification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    std::vector<IdleEvent> queued_;
    bool reading_ = false;
    bool lost_ = false;
};

} // namespace

std::unique_ptr<IdleSource> NewWaylandIdleSource()
{
    return std::make_unique<WaylandIdleSource>();
}

} // namespace platform
