// The buses without autolaunch, calls that start no service, and a main context driven by the watcher's poll.
#include "platform/gio/gio_bus.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace platform {

namespace {

constexpr int kCallTimeoutMs = 3000;

GDBusConnection* ConnectTo(const char* address, const char* which)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        Log("idle watcher: the %s bus cannot be reached: %s", which, error->message);
        g_error_free(error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

} // namespace

GDBusConnection* ConnectSessionBus()
{
    // "disabled:" is what start-up names when the session has no bus (PrepareSessionBus).
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address || std::strstr(address, "autolaunch:") || std::strncmp(address, "disabled:", 9) == 0)
        return nullptr;
    return ConnectTo(address, "session");
}

GDBusConnection* ConnectSystemBus()
{
    // The system bus is never started on demand: its address, or its socket when that is there.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    GDBusConnection* bus = nullptr;
    const char* socketPrefix = "unix:path=";
    if (address && (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") ||
                    (std::strncmp(address, socketPrefix, std::strlen(socketPrefix)) == 0 &&
                     g_file_test(address + std::strlen(socketPrefix), G_FILE_TEST_EXISTS))))
        bus = ConnectTo(address, "system");
    g_free(address);
    return bus;
}

GVariant* CallNoStart(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                      const char* method, GVariant* parameters, const char* replyType)
{
    return g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                       replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                       kCallTimeoutMs, nullptr, nullptr);
}

bool NameHasOwner(GDBusConnection* bus, const char* name)
{
    GVariant* reply = CallNoStart(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", name), "(b)");
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

ContextPump::ContextPump() : context_(g_main_context_new()) {}

ContextPump::~ContextPump()
{
    g_main_context_unref(context_);
}

void ContextPump::PrepareWait(std::vector<int>& descriptors, int& timeoutMs)
{
    if (!prepared_) {
        if (!g_main_context_acquire(context_)) return;
        prepared_ = true;
    }
    g_main_context_prepare(context_, &priority_);
    fds_.resize(8);
    gint timeout = -1;
    gint needed = 0;
    while ((needed = g_main_context_query(context_, priority_, &timeout, fds_.data(), static_cast<gint>(fds_.size()))) >
           static_cast<gint>(fds_.size()))
        fds_.resize(needed);
    fds_.resize(needed);
    for (const GPollFD& fd : fds_) descriptors.push_back(fd.fd);
    if (timeout >= 0 && (timeoutMs < 0 || timeout < timeoutMs)) timeoutMs = timeout;
}

void ContextPump::Collect()
{
    if (!prepared_) return;
    std::vector<pollfd> ready;
    for (const GPollFD& fd : fds_) ready.push_back(pollfd{fd.fd, static_cast<short>(fd.events), 0});
    ::poll(ready.data(), ready.size(), 0);
    for (std::size_t i = 0; i < fds_.size(); ++i) fds_[i].revents = static_cast<gushort>(ready[i].revents);
    if (g_main_context_check(context_, priority_, fds_.data(), static_cast<gint>(fds_.size())))
        g_main_context_dispatch(context_);
}

} // namespace platform
