/* Test helper: GNOME's session manager as the idle watcher sees it, with an application holding idle back, until SIGTERM.
 *
 * Headless Mutter runs without gnome-session. This stands in for it on the
 * session bus: org.gnome.SessionManager's InhibitedActions holds the idle
 * flag (8) from the start; SIGTERM clears it, tells of the change
 * (PropertiesChanged) as gnome-session does when the last inhibitor goes,
 * and ends a moment later. */
#include <gio/gio.h>
#include <glib-unix.h>

#include <stdio.h>

static const char* kIntrospection = "<node><interface name='org.gnome.SessionManager'>"
                                    "<property name='InhibitedActions' type='u' access='read'/>"
                                    "</interface></node>";

static guint32 inhibited = 8;
static GDBusConnection* bus = NULL;
static GMainLoop* loop = NULL;

static GVariant* GetProperty(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* property, GError** error, gpointer data)
{
    (void)c, (void)sender, (void)path, (void)interface, (void)property, (void)error, (void)data;
    return g_variant_new_uint32(inhibited);
}

static gboolean Quit(gpointer data)
{
    (void)data;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

static gboolean Uninhibit(gpointer data)
{
    (void)data;
    inhibited = 0;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "InhibitedActions", g_variant_new_uint32(inhibited));
    g_dbus_connection_emit_signal(bus, NULL, "/org/gnome/SessionManager", "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", "org.gnome.SessionManager", &changed, NULL), NULL);
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    g_timeout_add(300, Quit, NULL);
    return G_SOURCE_REMOVE;
}

int main(void)
{
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (!bus) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
    static const GDBusInterfaceVTable vtable = {NULL, GetProperty, NULL, {0}};
    if (!g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", node->interfaces[0], &vtable, NULL, NULL,
                                           NULL))
        return 1;
    GVariant* owned =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.gnome.SessionManager", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    if (!owned) return 1;
    g_variant_unref(owned);
    printf("inhibiting\n");
    fflush(stdout);
    loop = g_main_loop_new(NULL, FALSE);
    g_unix_signal_add(SIGTERM, Uninhibit, NULL);
    g_main_loop_run(loop);
    return 0;
}
