// The session's lock and its idle inhibitors over D-Bus, for the idle watcher on every desktop that has them.
//
// Locked: GNOME's screen shield (org.gnome.ScreenSaver), KDE's screen locker
// (org.freedesktop.ScreenSaver, which other desktops' lockers answer too),
// and logind's LockedHint for the session (set by lockers that tell logind,
// and by loginctl lock-session where a locker answers it). Inhibited: GNOME's
// session manager with an application holding idle back (InhibitedActions,
// the idle flag), and KDE's power management (HasInhibit). Every call is made
// without starting a service, and nothing is ever inhibited by us.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/backends.h"
#include "platform/gio/gio_bus.h"
#include "platform/idle.h"

namespace platform {

namespace {

constexpr guint32 kGnomeInhibitIdle = 8;

// One bus service's yes or no.
struct Flag {
    bool on = false;
};

class SessionStateSource final : public IdleSource {
public:
    ~SessionStateSource() override
    {
        for (const auto& [bus, id] : subscriptions_) g_dbus_connection_signal_unsubscribe(bus, id);
        for (GDBusConnection* bus : {session_, system_})
            if (bus) g_object_unref(bus);
    }

    std::string Name() const override { return found_.empty() ? "no lock screen or inhibitor on the buses" : "watching " + found_; }

    bool Begin(std::uint32_t) override
    {
        DefaultContext scope(pump_);
        session_ = ConnectSessionBus();
        system_ = ConnectSystemBus();
        if (session_) WatchSessionBus();
        if (system_) WatchLogind();
        if (!session_ && !system_) return false;
        ReportChanges();
        return true;
    }

    void PrepareWait(std::vector<int>& descriptors, int& timeoutMs) override
    {
        pump_.PrepareWait(descriptors, timeoutMs);
    }

    void Collect(std::vector<IdleEvent>& events) override
    {
        pump_.Collect();
        ReportChanges();
        events.insert(events.end(), queued_.begin(), queued_.end());
        queued_.clear();
    }

private:
    void WatchSessionBus()
    {
        WatchActive(gnomeLock_, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver");
        WatchActive(kdeLock_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                    "org.freedesktop.ScreenSaver");
        // GNOME's session manager: a property that changes with its inhibitors.
        if (NameHasOwner(session_, "org.gnome.SessionManager")) {
            Note("org.gnome.SessionManager");
            Subscribe(session_, "org.gnome.SessionManager", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                      "/org/gnome/SessionManager", GnomeInhibitChanged);
            ReadGnomeInhibit();
        }
        // KDE's power management: HasInhibit, and a signal on each change.
        const char* kde = "org.freedesktop.PowerManagement.Inhibit";
        if (NameHasOwner(session_, "org.freedesktop.PowerManagement")) {
            Note(kde);
            Subscribe(session_, "org.freedesktop.PowerManagement", kde, "HasInhibitChanged",
                      "/org/freedesktop/PowerManagement/Inhibit", BoolSignal, &kdeInhibit_);
            ReadBool(session_, "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit", kde,
                     "HasInhibit", kdeInhibit_);
        }
    }

    // A screen locker's GetActive and ActiveChanged.
    void WatchActive(Flag& flag, const char* name, const char* path, const char* interface)
    {
        if (!NameHasOwner(session_, name)) return;
        Note(name);
        // Any path: KDE's locker sends it from /ScreenSaver as well.
        Subscribe(session_, name, interface, "ActiveChanged", nullptr, BoolSignal, &flag);
        ReadBool(session_, name, path, interface, "GetActive", flag);
    }

    void WatchLogind();

    void ReadBool(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                  const char* method, Flag& flag)
    {
        GVariant* reply = CallNoStart(bus, name, path, interface, method, nullptr, "(b)");
        if (!reply) return;
        gboolean on = FALSE;
        g_variant_get(reply, "(b)", &on);
        flag.on = on;
        g_variant_unref(reply);
    }

    void ReadGnomeInhibit()
    {
        GVariant* reply = CallNoStart(session_, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                      "org.freedesktop.DBus.Properties", "Get",
                                      g_variant_new("(ss)", "org.gnome.SessionManager", "InhibitedActions"), "(v)");
        if (!reply) return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
            gnomeInhibit_.on = (g_variant_get_uint32(value) & kGnomeInhibitIdle) != 0;
        g_variant_unref(value);
        g_variant_unref(reply);
    }

    void Subscribe(GDBusConnection* bus, const char* sender, const char* interface, const char* member,
                   const char* path, GDBusSignalCallback callback, Flag* flag = nullptr)
    {
        if (subscriptions_.size() == kMostSubscriptions) return;
        Binding* binding = &bindings_[subscriptions_.size()];
        *binding = Binding{this, flag};
        subscriptions_.emplace_back(bus, g_dbus_connection_signal_subscribe(bus, sender, interface, member, path,
                                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                            callback, binding, nullptr));
    }

    void Note(const char* what)
    {
        if (!found_.empty()) found_ += ", ";
        found_ += what;
    }

    // Each change of "any locker says locked" or "any inhibitor" as one event.
    void ReportChanges()
    {
        const bool locked = gnomeLock_.on || kdeLock_.on || logindLock_.on;
        const bool inhibited = gnomeInhibit_.on || kdeInhibit_.on;
        if (locked != locked_) queued_.push_back(locked ? IdleEvent::Locked : IdleEvent::Unlocked);
        if (inhibited != inhibited_) queued_.push_back(inhibited ? IdleEvent::Inhibited : IdleEvent::Uninhibited);
        locked_ = locked;
        inhibited_ = inhibited;
    }

    struct Binding {
        SessionStateSource* self = nullptr;
        Flag* flag = nullptr;
    };

    // A signal whose one argument is the flag's new value.
    static void BoolSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data)
    {
        auto* binding = static_cast<Binding*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        gboolean on = FALSE;
        g_variant_get(parameters, "(b)", &on);
        binding->flag->on = on;
    }

    static void GnomeInhibitChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant*, gpointer data)
    {
        static_cast<Binding*>(data)->self->ReadGnomeInhibit();
    }

    static void LogindChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant*, gpointer data)
    {
        static_cast<Binding*>(data)->self->ReadLockedHint();
    }

    void ReadLockedHint();

    static constexpr std::size_t kMostSubscriptions = 8;
    ContextPump pump_;
    GDBusConnection* session_ = nullptr;
    GDBusConnection* system_ = nullptr;
    std::string logindSession_;
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
    Binding bindings_[kMostSubscriptions];
    Flag gnomeLock_;
    Flag kdeLock_;
    Flag logindLock_;
    Flag gnomeInhibit_;
    Flag kdeInhibit_;
    bool locked_ = false;
    bool inhibited_ = false;
    std::string found_;
    std::vector<IdleEvent> queued_;
};

// logind's session of this process: its object, LockedHint, and the
// PropertiesChanged that tells of a change.
void SessionStateSource::WatchLogind()
{
    const char* id = std::getenv("XDG_SESSION_ID");
    GVariant* reply = id && *id ? CallNoStart(system_, "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "GetSession",
                                              g_variant_new("(s)", id), "(o)")
                                : CallNoStart(system_, "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "GetSessionByPID",
                                              g_variant_new("(u)", static_cast<guint32>(::getpid())), "(o)");
    if (!reply) return;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    logindSession_ = path;
    g_variant_unref(reply);
    Note("logind");
    Subscribe(system_, "org.freedesktop.login1", "org.freedesktop.DBus.Properties", "PropertiesChanged",
              logindSession_.c_str(), LogindChanged);
    ReadLockedHint();
}

void SessionStateSource::ReadLockedHint()
{
    GVariant* reply = CallNoStart(system_, "org.freedesktop.login1", logindSession_.c_str(),
                                  "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), "(v)");
    if (!reply) return;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) logindLock_.on = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
}

} // namespace

std::unique_ptr<IdleSource> NewSessionStateSource()
{
    return std::make_unique<SessionStateSource>();
}

} // namespace platform
