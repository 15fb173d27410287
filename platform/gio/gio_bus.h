// Inside the GIO backend: the buses, reached without ever starting one, and a GLib main context waited on beside the watcher's other sources.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace platform {

// The session bus named by DBUS_SESSION_BUS_ADDRESS; nullptr when that is
// unset, "disabled:" (start-up's word for no bus), or would autolaunch a bus
// ("autolaunch:"): the watcher never starts a bus daemon. The system bus at its address; nullptr when there is none.
// A connection's end does not end the process.
GDBusConnection* ConnectSessionBus();
GDBusConnection* ConnectSystemBus();

// True when name has an owner on the bus now (asked without starting any service).
bool NameHasOwner(GDBusConnection* bus, const char* name);

// A method call that starts no service, waiting at most a few seconds; nullptr on failure.
GVariant* CallNoStart(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                      const char* method, GVariant* parameters, const char* replyType);

// A GLib main context of its own, made the thread's default while the
// connection's subscriptions are made (they are dispatched in it), and driven
// by the watcher's wait: PrepareWait adds its descriptors and timeout,
// Collect dispatches what is ready.
class ContextPump {
public:
    ContextPump();
    ~ContextPump();
    ContextPump(const ContextPump&) = delete;
    ContextPump& operator=(const ContextPump&) = delete;

    GMainContext* Context() const { return context_; }
    void PrepareWait(std::vector<int>& descriptors, int& timeoutMs);
    void Collect();

private:
    GMainContext* context_;
    std::vector<GPollFD> fds_;
    gint priority_ = 0;
    bool prepared_ = false;
};

// Pushes the pump's context as the thread's default for the scope's life.
class DefaultContext {
public:
    explicit DefaultContext(const ContextPump& pump) : context_(pump.Context())
    {
        g_main_context_push_thread_default(context_);
    }
    ~DefaultContext() { g_main_context_pop_thread_default(context_); }
    DefaultContext(const DefaultContext&) = delete;
    DefaultContext& operator=(const DefaultContext&) = delete;

private:
    GMainContext* context_;
};

} // namespace platform
