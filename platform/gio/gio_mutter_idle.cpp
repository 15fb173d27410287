// Mutter's idle time on the session bus (org.gnome.Mutter.IdleMonitor): the idle watcher's signal on GNOME, Wayland and X11 alike.
//
// An idle watch stays while its caller is on the bus and fires each time the
// idle time reaches its interval; a user-active watch fires once, at the next
// input. Mutter's idle time counts input alone: applications' inhibitors are
// the session manager's (gio_session_state.cpp). When Mutter goes (GNOME
// Shell restarted on X11) and comes back, the watch is made anew.
#include <memory>

#include "platform/backends.h"
#include "platform/gio/gio_bus.h"
#include "platform/idle.h"

namespace platform {

namespace {

constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

class MutterIdleSource final : public IdleSource {
public:
    ~MutterIdleSource() override
    {
        if (!bus_) return;
        if (nameWatch_) g_bus_unwatch_name(nameWatch_);
        if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }

    std::string Name() const override { return kName; }

    bool Begin(std::uint32_t idleMs) override
    {
        idleMs_ = idleMs;
        DefaultContext scope(pump_);
        bus_ = ConnectSessionBus();
        if (!bus_ || !NameHasOwner(bus_, kName)) return false;
        g_signal_connect(bus_, "closed", G_CALLBACK(Closed), this);
        subscription_ = g_dbus_connection_signal_subscribe(bus_, kName, kInterface, "WatchFired", kPath, nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, WatchFired, this, nullptr);
        if (!AddWatches()) return false;
        nameWatch_ = g_bus_watch_name_on_connection(bus_, kName, G_BUS_NAME_WATCHER_FLAGS_NONE, Appeared, Vanished,
                                                    this, nullptr);
        return true;
    }

    void PrepareWait(std::vector<int>& descriptors, int& timeoutMs) override
    {
        pump_.PrepareWait(descriptors, timeoutMs);
    }

    void Collect(std::vector<IdleEvent>& events) override
    {
        pump_.Collect();
        events.insert(events.end(), queued_.begin(), queued_.end());
        queued_.clear();
    }

private:
    // The idle watch, and, while the user is away, the watch for the first input.
    bool AddWatches()
    {
        idleWatch_ = AddWatch("AddIdleWatch", g_variant_new("(t)", static_cast<guint64>(idleMs_)));
        if (idle_) activeWatch_ = AddWatch("AddUserActiveWatch", nullptr);
        return idleWatch_ != 0;
    }

    guint AddWatch(const char* method, GVariant* parameters)
    {
        GVariant* reply = CallNoStart(bus_, kName, kPath, kInterface, method, parameters, "(u)");
        if (!reply) return 0;
        guint id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        return id;
    }

    static void WatchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data)
    {
        auto* self = static_cast<MutterIdleSource*>(data);
        guint id = 0;
        g_variant_get(parameters, "(u)", &id);
        if (id == 0) return;
        if (id == self->idleWatch_ && !self->idle_) {
            self->idle_ = true;
            self->queued_.push_back(IdleEvent::Idle);
            self->activeWatch_ = self->AddWatch("AddUserActiveWatch", nullptr);
        } else if (id == self->activeWatch_) {
            self->activeWatch_ = 0;
            self->idle_ = false;
            self->queued_.push_back(IdleEvent::Active);
        }
    }

    static void Appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data)
    {
        auto* self = static_cast<MutterIdleSource*>(data);
        if (self->idleWatch_ == 0) self->AddWatches();
    }

    static void Vanished(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* self = static_cast<MutterIdleSource*>(data);
        self->idleWatch_ = self->activeWatch_ = 0;
    }

    static void Closed(GDBusConnection*, gboolean, GError*, gpointer data)
    {
        static_cast<MutterIdleSource*>(data)->queued_.push_back(IdleEvent::SignalLost);
    }

    ContextPump pump_;
    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    guint nameWatch_ = 0;
    guint idleWatch_ = 0;
    guint activeWatch_ = 0;
    std::uint32_t idleMs_ = 0;
    bool idle_ = false;
    std::vector<IdleEvent> queued_;
};

} // namespace

std::unique_ptr<IdleSource> NewMutterIdleSource()
{
    return std::make_unique<MutterIdleSource>();
}

} // namespace platform
