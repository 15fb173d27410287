/* Test helper: one key pressed and released through Mutter's remote desktop interface, as the user's keyboard would.
 *
 * Headless Mutter has no input device; a remote desktop session's keys are
 * input like any other (its idle monitor sees them, the focused window gets
 * them). The session goes when this program leaves the bus. */
#include <gio/gio.h>

#include <stdio.h>
#include <string.h>

static GVariant* Call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                      GVariant* parameters)
{
    GError* error = NULL;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.gnome.Mutter.RemoteDesktop", path, interface, method,
                                                  parameters, NULL, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
    if (!reply) {
        fprintf(stderr, "hv_mutter_key: %s: %s\n", method, error->message);
        g_error_free(error);
    }
    return reply;
}

int main(int argc, char** argv)
{
    const int motion = argc > 1 && strcmp(argv[1], "motion") == 0;
    const int button = argc > 1 && strcmp(argv[1], "button") == 0;
    const guint32 space = 0x20;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (!bus) return 1;
    GVariant* made = Call(bus, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                          NULL);
    if (!made) return 1;
    const gchar* session = NULL;
    g_variant_get(made, "(&o)", &session);
    const char* interface = "org.gnome.Mutter.RemoteDesktop.Session";
    GVariant* started = Call(bus, session, interface, "Start", NULL);
    if (!started) return 1;
    if (motion) {
        GVariant* moved = Call(bus, session, interface, "NotifyPointerMotionRelative", g_variant_new("(dd)", 5.0, 5.0));
        if (!moved) return 1;
        g_variant_unref(moved);
    }
    for (int pressed = 1; button && pressed >= 0; --pressed) {
        GVariant* sent = Call(bus, session, interface, "NotifyPointerButton", g_variant_new("(ib)", 272, pressed));
        if (!sent) return 1;
        g_variant_unref(sent);
    }
    for (int pressed = 1; !motion && !button && pressed >= 0; --pressed) {
        GVariant* sent = Call(bus, session, interface, "NotifyKeyboardKeysym", g_variant_new("(ub)", space, pressed));
        if (!sent) return 1;
        g_variant_unref(sent);
    }
    GVariant* stopped = Call(bus, session, interface, "Stop", NULL);
    if (stopped) g_variant_unref(stopped);
    return 0;
}
