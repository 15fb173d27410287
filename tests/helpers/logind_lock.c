/* Test helper: logind as the idle watcher sees it, one session whose LockedHint turns true on SIGUSR1.
 *
 * This machine has no system bus and no logind. This stands in for logind on
 * the bus the environment names (the test's own): org.freedesktop.login1's
 * Manager finds the session (GetSession, GetSessionByPID), and the session's
 * LockedHint is false until SIGUSR1, when it turns true and PropertiesChanged
 * tells of it, as when a locker calls SetLockedHint. It stays until SIGTERM or
 * until its bus goes. */
#include <gio/gio.h>
#include <glib-unix.h>

#include <stdio.h>
#include <string.h>

static const char* kIntrospection =
    "<node>"
    "<interface name='org.freedesktop.login1.Manager'>"
    "<method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface>"
    "<interface name='org.freedesktop.login1.Session'>"
    "<property name='LockedHint' type='b' access='read'/>"
    "</interface>"
    "</node>";
static const char* kSession = "/org/freedesktop/login1/session/test";

static gboolean locked = FALSE;
static GDBusConnection* bus = NULL;
static GMainLoop* loop = NULL;

static void Call(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* interface,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    (void)c, (void)sender, (void)path, (void)interface, (void)method, (void)parameters, (void)data;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSession));
}

static GVariant* Get(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* interface,
                     const gchar* property, GError** error, gpointer data)
{
    (void)c, (void)sender, (void)path, (void)interface, (void)property, (void)error, (void)data;
    return g_variant_new_boolean(locked);
}

static gboolean Lock(gpointer data)
{
    (void)data;
    locked = TRUE;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(locked));
    g_dbus_connection_emit_signal(bus, NULL, kSession, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, NULL), NULL);
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    return G_SOURCE_CONTINUE;
}

static gboolean Quit(gpointer data)
{
    (void)data;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

int main(void)
{
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (!bus) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
    static const GDBusInterfaceVTable manager = {Call, NULL, NULL, {0}};
    static const GDBusInterfaceVTable session = {NULL, Get, NULL, {0}};
    if (!g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0], &manager, NULL, NULL,
                                           NULL) ||
        !g_dbus_connection_register_object(bus, kSession, node->interfaces[1], &session, NULL, NULL, NULL))
        return 1;
    GVariant* owned =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    if (!owned) return 1;
    g_variant_unref(owned);
    printf("logind ready\n");
    fflush(stdout);
    loop = g_main_loop_new(NULL, FALSE);
    g_unix_signal_add(SIGUSR1, Lock, NULL);
    g_unix_signal_add(SIGTERM, Quit, NULL);
    g_main_loop_run(loop);
    return 0;
}
