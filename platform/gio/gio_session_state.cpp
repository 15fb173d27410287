// The session's lock and its idle inhibitors over D-Bus, for the idle watcher on every desktop that has them.
//
// Locked: GNOME's screen shield (org.gnome.ScreenSaver), KDE's screen locker
// (org.freedesktop.ScreenSaver, which other desktops' lockers answer too),
// and logind's LockedHint for the session (set by lockers that tell logind).
// Inhibited: GNOME's session manager with an application holding idle back
// (InhibitedActions, the idle flag), and KDE's power management
// (HasInhibit). Each service is followed while it is on the bus (one that
// comes later, or comes back, is read afresh; one that goes says no more);
// every call is made without starting a service, and nothing is ever
// inhibited by us.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/backends.h"
#include "platform/gio/gio_bus.h"
#include "platform/idle.h"

namespace platform {

namespace {

constexpr guint32 kGnomeInhibitIdle = 8;

// How a service's yes or no is read.
enum class Reading {
    Method,       // a method answering (b), and a signal carrying (b)
    Property,     // a boolean property, and PropertiesChanged
    GnomeInhibit, // InhibitedActions holding the idle flag, and PropertiesChanged
};

// One service on a bus and its yes or no.
struct Service {
    const char* name;
    const char* path; // nullptr: logind's session, found at start
    const char* interface;
    const char* member; // the method or property read
    const char* signal; // the signal telling of a change (on any path for a method's)
    Reading reading;
    bool lock; // a lock screen, else an inhibitor
    bool systemBus;
    bool on = false;
};

class SessionStateSource final : public IdleSource {
public:
    SessionStateSource()
        : services_{
              {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "GetActive", "ActiveChanged",
               Reading::Method, true, false},
              // KDE's locker sends its signal from /ScreenSaver as well.
              {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
               "GetActive", "ActiveChanged", Reading::Method, true, false},
              {"org.freedesktop.login1", nullptr, "org.freedesktop.login1.Session", "LockedHint", nullptr,
               Reading::Property, true, true},
              {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "InhibitedActions",
               nullptr, Reading::GnomeInhibit, false, false},
              {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
               "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", "HasInhibitChanged", Reading::Method, false,
               false},
          }
    {
    }

    ~SessionStateSource() override
    {
        for (const auto& [bus, id] : subscriptions_) g_dbus_connection_signal_unsubscribe(bus, id);
        for (guint id : nameWatches_) g_bus_unwatch_name(id);
        for (GDBusConnection* bus : {session_, system_})
            if (bus) g_object_unref(bus);
    }

    std::string Name() const override
    {
        std::string found;
        for (const Service& service : services_)
            if (service.on || present_.count(service.name))
                found += std::string(found.empty() ? "" : ", ") + service.name;
        return found.empty() ? "no lock screen or inhibitor on the buses yet" : "watching " + found;
    }

    bool Begin(std::uint32_t) override
    {
        DefaultContext scope(pump_);
        session_ = ConnectSessionBus();
        system_ = ConnectSystemBus();
        if (system_) FindLogindSession();
        for (Service& service : services_) Watch(service);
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
    struct Binding {
        SessionStateSource* self;
        Service* service;
    };

    GDBusConnection* BusOf(const Service& service) const { return service.systemBus ? system_ : session_; }
    const char* PathOf(const Service& service) const { return service.path ? service.path : logindSession_.c_str(); }

    // The signal that tells of a change, and the service's coming and going.
    void Watch(Service& service)
    {
        GDBusConnection* bus = BusOf(service);
        if (!bus || (!service.path && logindSession_.empty())) return;
        bindings_.push_back(std::make_unique<Binding>(Binding{this, &service}));
        Binding* binding = bindings_.back().get();
        const bool method = service.reading == Reading::Method;
        subscriptions_.emplace_back(
            bus, g_dbus_connection_signal_subscribe(
                     bus, service.name, method ? service.interface : "org.freedesktop.DBus.Properties",
                     method ? service.signal : "PropertiesChanged", method ? nullptr : PathOf(service), nullptr,
                     G_DBUS_SIGNAL_FLAGS_NONE, Changed, binding, nullptr));
        nameWatches_.push_back(g_bus_watch_name_on_connection(bus, service.name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                              Appeared, Vanished, binding, nullptr));
        // The state at start is known before the first wait.
        if (!NameHasOwner(bus, service.name)) return;
        present_.insert(service.name);
        Read(service);
    }

    void Read(Service& service)
    {
        GDBusConnection* bus = BusOf(service);
        GVariant* reply = nullptr;
        if (service.reading == Reading::Method) {
            reply = CallNoStart(bus, service.name, PathOf(service), service.interface, service.member, nullptr, "(b)");
        } else {
            reply = CallNoStart(bus, service.name, PathOf(service), "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", service.interface, service.member), "(v)");
        }
        if (!reply) return;
        GVariant* value = g_variant_get_child_value(reply, 0);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
            GVariant* inner = g_variant_get_variant(value);
            g_variant_unref(value);
            value = inner;
        }
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) service.on = g_variant_get_boolean(value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
            service.on = (g_variant_get_uint32(value) & kGnomeInhibitIdle) != 0;
        g_variant_unref(value);
        g_variant_unref(reply);
    }

    // logind's session of this process: the one XDG_SESSION_ID names, else the one holding this process.
    void FindLogindSession()
    {
        const char* id = std::getenv("XDG_SESSION_ID");
        const bool named = id && *id;
        GVariant* reply = CallNoStart(
            system_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            named ? "GetSession" : "GetSessionByPID",
            named ? g_variant_new("(s)", id) : g_variant_new("(u)", static_cast<guint32>(::getpid())), "(o)");
        if (!reply) return;
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        logindSession_ = path;
        g_variant_unref(reply);
    }

    static void Changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data)
    {
        auto* binding = static_cast<Binding*>(data);
        Service& service = *binding->service;
        if (service.reading == Reading::Method) {
            if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
                gboolean on = FALSE;
                g_variant_get(parameters, "(b)", &on);
                service.on = on;
            }
            return;
        }
        binding->self->Read(service);
    }

    static void Appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data)
    {
        auto* binding = static_cast<Binding*>(data);
        binding->self->present_.insert(binding->service->name);
        binding->self->Read(*binding->service);
    }

    static void Vanished(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* binding = static_cast<Binding*>(data);
        binding->self->present_.erase(binding->service->name);
        binding->service->on = false;
    }

    // Each change of "any lock screen is up" or "any inhibitor" as one event.
    void ReportChanges()
    {
        bool locked = false;
        bool inhibited = false;
        for (const Service& service : services_) (service.lock ? locked : inhibited) |= service.on;
        if (locked != locked_) queued_.push_back(locked ? IdleEvent::Locked : IdleEvent::Unlocked);
        if (inhibited != inhibited_) queued_.push_back(inhibited ? IdleEvent::Inhibited : IdleEvent::Uninhibited);
        locked_ = locked;
        inhibited_ = inhibited;
    }

    ContextPump pump_;
    GDBusConnection* session_ = nullptr;
    GDBusConnection* system_ = nullptr;
    std::string logindSession_;
    std::vector<Service> services_;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
    std::vector<guint> nameWatches_;
    std::set<std::string> present_;
    bool locked_ = false;
    bool inhibited_ = false;
    std::vector<IdleEvent> queued_;
};

} // namespace

std::unique_ptr<IdleSource> NewSessionStateSource()
{
    return std::make_unique<SessionStateSource>();
}

} // namespace platform
