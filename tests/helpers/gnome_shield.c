/* Test helper: GNOME's screen shield coming down, as the idle watcher sees it on the session bus.
 *
 * Headless Mutter runs without GNOME Shell. This stands in for its
 * org.gnome.ScreenSaver: it takes the name, answers GetActive with true and
 * sends ActiveChanged(true), as the shield does when it comes down over the
 * screen, then stays until SIGTERM or until its bus goes. */
#include <gio/gio.h>
#include <glib-unix.h>

#include <stdio.h>

static const char* kIntrospection = "<node><interface name='org.gnome.ScreenSaver'>"
                                    "<method name='GetActive'><arg type='b' direction='out'/></method>"
                                    "<signal name='ActiveChanged'><arg type='b'/></signal>"
                                    "</interface></node>";

static GMainLoop* loop = NULL;

static void Call(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* interface,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    (void)c, (void)sender, (void)path, (void)interface, (void)method, (void)parameters, (void)data;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
}

static gboolean Quit(gpointer data)
{
    (void)data;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

int main(void)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (!bus) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
    static const GDBusInterfaceVTable vtable = {Call, NULL, NULL, {0}};
    if (!g_dbus_connection_register_object(bus, "/org/gnome/ScreenSaver", node->interfaces[0], &vtable, NULL, NULL,
                                           NULL))
        return 1;
    GVariant* owned =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.gnome.ScreenSaver", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    if (!owned) return 1;
    g_variant_unref(owned);
    g_dbus_connection_emit_signal(bus, NULL, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged",
                                  g_variant_new("(b)", TRUE), NULL);
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    printf("shield down\n");
    fflush(stdout);
    loop = g_main_loop_new(NULL, FALSE);
    g_unix_signal_add(SIGTERM, Quit, NULL);
    g_main_loop_run(loop);
    return 0;
}
