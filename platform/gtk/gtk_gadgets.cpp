// Dialog windows, gadgets, images and events over GTK 3, and opening web pages with xdg-open:
// the GTK module, which the program loads when the settings dialog opens (gtk_loader.cpp).
//
// Provides: top-level windows sized in logical units with the system DPI, not
// resizable, centred by their outer rectangle on the primary display, with the
// program's icon; image, text, button, frame, check-box and track-bar gadgets
// in a GtkFixed; images decoded through the decoder registry and resampled
// with alpha-aware smoothing; a queue of gadget and close events, where Esc
// asks to close a window as its close box does.
// Leaves out: menus, timers, child windows, gadget kinds the program never makes,
// and event kinds other than gadget and close events (the wait never reports them).
#include "platform/gadgets.h"

#include "platform/gtk/gtk_module.h"
#include "platform/system.h"
#include "platform/backends.h"
#include "platform/decoders.h"
#include "platform/log.h"
#include "platform/termination.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace platform {

namespace {

struct Image {
    ImagePixels pixels;
    cairo_surface_t* surface = nullptr; // made when a gadget first asks for the handle
};

enum class GadgetKind { Image, Text, Button, Frame, CheckBox, TrackBar };

class GtkGadgets;

struct Gadget {
    GtkGadgets* owner = nullptr;
    int number = 0;
    GadgetKind kind = GadgetKind::Text;
    GtkWidget* widget = nullptr;
};

struct Window {
    GtkGadgets* owner = nullptr;
    int number = 0;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    int clientWidth = 0; // pixels
    int clientHeight = 0;
    bool centred = false;
    bool mapped = false;
};

cairo_surface_t* PremultipliedSurface(const ImagePixels& pixels)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = &pixels.bgra[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
            const std::uint32_t a = p[3];
            auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (mul(p[2]) << 16) | (mul(p[1]) << 8) | mul(p[0]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

GdkPixbuf* PixbufFromPng(const FileBytes& asset)
{
    if (asset.start == nullptr || asset.length == 0) {
        return nullptr;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = nullptr;
    const gboolean written = gdk_pixbuf_loader_write(loader, asset.start, asset.length, nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) {
            g_object_ref(pixbuf);
        }
    }
    g_object_unref(loader);
    return pixbuf;
}

bool IsSliderKey(guint key)
{
    switch (key) {
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Up:
    case GDK_KEY_KP_Page_Down:
    case GDK_KEY_Home:
    case GDK_KEY_End:
    case GDK_KEY_KP_Home:
    case GDK_KEY_KP_End:
        return true;
    default:
        return false;
    }
}

// The theme's widgets are roomier than the boxes the dialog gives them (a
// 25-unit button, a 20-unit slider): these rules let them fit without clipping
// their contents. The theme sizes its check marks and slider knobs in pixels,
// so they are scaled with the system DPI like everything else.
std::string CompactStyle(double dpiFactor)
{
    const auto px = [dpiFactor](int v) { return std::to_string(LogicalToPixels(v, dpiFactor)) + "px"; };
    return "button { min-height: 0; padding-top: 0; padding-bottom: 0; }\n"
           "scale { padding-top: 0; padding-bottom: 0; }\n"
           "check { min-width: " +
           px(14) + "; min-height: " + px(14) +
           "; }\n"
           "scale slider { min-width: " +
           px(18) + "; min-height: " + px(18) + "; margin: -" + px(9) + "; }\n";
}

// How long a new window may take to be shown by the window manager.
constexpr guint kShowWaitMilliseconds = 2000;

class GtkGadgets final : public Gadgets {
public:
    ~GtkGadgets() override { Release(); }

    // The program's icon, one PNG per size, for every window opened from now on.
    void UseIcons(const std::vector<FileBytes>& icons) { icons_ = icons; }

    int OpenWindow(int window, int x, int y, int w, int h, const std::string& title, int flags) override
    {
        if (!Initialise()) {
            return 0;
        }
        CloseWindow(window);

        std::unique_ptr<Window> slot = NewWindow(window, w, h, title, flags);
        if (slot->centred) {
            Centre(*slot, slot->clientWidth, slot->clientHeight);
        } else {
            gtk_window_move(GTK_WINDOW(slot->window), Px(x), Px(y));
        }
        gtk_widget_show_all(slot->window);
        gtk_window_present(GTK_WINDOW(slot->window));

        Window& opened = *slot;
        windows_[window] = std::move(slot);
        current_ = &opened;
        if (!WaitUntilShown(opened)) {
            return 0; // destroyed while opening
        }
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
        if (opened.centred && opened.mapped) {
            GdkRectangle outer;
            gdk_window_get_frame_extents(gtk_widget_get_window(opened.window), &outer);
            if (outer.width != opened.clientWidth || outer.height != opened.clientHeight) {
                Centre(opened, outer.width, outer.height);
            }
        }
        return 1;
    }

    int WindowClientWidth(int window) override
    {
        const auto it = windows_.find(window);
        if (it == windows_.end()) {
            return 0;
        }
        int width = gtk_widget_get_allocated_width(it->second->fixed);
        if (width <= 1) {
            width = it->second->clientWidth;
        }
        return static_cast<int>(std::nearbyint(width / Dpi()));
    }

    int LoadImage(int image, const std::uint8_t* png) override
    {
        FreeImage(image);
        DecodedImage decoded;
        if (png == nullptr) {
            return 0;
        }
        if (!LoadImagePixels(png, decoded) || decoded.width < 1 || decoded.height < 1) {
            // Told once for each picture, however often it is loaded.
            if (undecodable_.insert(png).second) {
                Log("the picture of image %d cannot be decoded: %s", image, LoadFailureText(decoded.failure));
            }
            return 0;
        }
        auto slot = std::make_unique<Image>();
        slot->pixels.width = decoded.width;
        slot->pixels.height = decoded.height;
        const std::size_t rowBytes = static_cast<std::size_t>(decoded.width) * 4;
        slot->pixels.bgra.resize(rowBytes * decoded.height);
        for (int y = 0; y < decoded.height; ++y) {
            const int from = decoded.bottomUp ? decoded.height - 1 - y : y;
            std::memcpy(&slot->pixels.bgra[rowBytes * y],
                        &decoded.pixels[static_cast<std::size_t>(from) * decoded.pitch], rowBytes);
        }
        images_[image] = std::move(slot);
        return 1;
    }

    void ResizeImage(int image, int w, int h) override
    {
        Image* slot = FindImage(image);
        if (slot == nullptr || w < 1 || h < 1) {
            return;
        }
        slot->pixels = ResizePixels(slot->pixels, w, h);
        DropSurface(*slot);
    }

    int ImageWidth(int image) override
    {
        const Image* slot = FindImage(image);
        return slot == nullptr ? 0 : slot->pixels.width;
    }

    int ImageHeight(int image) override
    {
        const Image* slot = FindImage(image);
        return slot == nullptr ? 0 : slot->pixels.height;
    }

    std::uintptr_t ImageHandle(int image) override
    {
        Image* slot = FindImage(image);
        if (slot == nullptr) {
            return 0;
        }
        if (slot->surface == nullptr) {
            slot->surface = PremultipliedSurface(slot->pixels);
        }
        return reinterpret_cast<std::uintptr_t>(slot->surface);
    }

    void FreeImage(int image) override
    {
        const auto it = images_.find(image);
        if (it != images_.end()) {
            DropSurface(*it->second);
            images_.erase(it);
        }
    }

    void ImageGadget(int gadget, int x, int y, int, int, std::uintptr_t imageHandle) override
    {
        if (current_ == nullptr) {
            return;
        }
        GtkWidget* widget = nullptr;
        cairo_surface_t* surface = SurfaceOfHandle(imageHandle);
        widget = surface != nullptr ? gtk_image_new_from_surface(surface) : gtk_image_new();
        Place(gadget, GadgetKind::Image, widget, x, y, -1, -1);
    }

    void TextGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool centred) override
    {
        if (current_ == nullptr) {
            return;
        }
        GtkWidget* label = gtk_label_new(text.c_str());
        gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), centred ? 0.5f : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(label), 0.5f);
        gtk_label_set_justify(GTK_LABEL(label), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
        Place(gadget, GadgetKind::Text, label, x, y, w, h);
    }

    void ButtonGadget(int gadget, int x, int y, int w, int h, const std::string& text, bool defaultButton) override
    {
        if (current_ == nullptr) {
            return;
        }
        GtkWidget* button = gtk_button_new_with_label(text.c_str());
        Gadget& slot = Place(gadget, GadgetKind::Button, button, x, y, w, h);
        g_signal_connect(button, "clicked", G_CALLBACK(OnGadgetSignal), &slot);
        if (defaultButton) {
            gtk_widget_set_can_default(button, TRUE);
            gtk_window_set_default(GTK_WINDOW(current_->window), button);
        }
    }

    void FrameGadget(int gadget, int x, int y, int w, int h, const std::string& text) override
    {
        if (current_ == nullptr) {
            return;
        }
        GtkWidget* frame = gtk_frame_new(text.c_str());
        Place(gadget, GadgetKind::Frame, frame, x, y, w, h);
    }

    void CheckBoxGadget(int gadget, int x, int y, int w, int h, const std::string& text) override
    {
        if (current_ == nullptr) {
            return;
        }
        GtkWidget* box = gtk_check_button_new_with_label(text.c_str());
        Gadget& slot = Place(gadget, GadgetKind::CheckBox, box, x, y, w, h);
        g_signal_connect(box, "toggled", G_CALLBACK(OnGadgetSignal), &slot);
    }

    void TrackBarGadget(int gadget, int x, int y, int w, int h, int minimum, int maximum) override
    {
        if (current_ == nullptr) {
            return;
        }
        GtkWidget* scale =
            gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, minimum, std::max(minimum, maximum), 1.0);
        gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
        gtk_range_set_round_digits(GTK_RANGE(scale), 0);
        gtk_range_set_increments(GTK_RANGE(scale), 1.0, 10.0);
        gtk_range_set_value(GTK_RANGE(scale), 0.0);
        Gadget& slot = Place(gadget, GadgetKind::TrackBar, scale, x, y, w, h);
        g_signal_connect(scale, "value-changed", G_CALLBACK(OnGadgetSignal), &slot);
        g_signal_connect(scale, "button-release-event", G_CALLBACK(OnSliderRelease), &slot);
        g_signal_connect(scale, "key-release-event", G_CALLBACK(OnSliderKeyRelease), &slot);
    }

    void SetGadgetState(int gadget, int state) override
    {
        Gadget* slot = FindGadget(gadget);
        if (slot == nullptr) {
            return;
        }
        ++quiet_;
        if (slot->kind == GadgetKind::CheckBox) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(slot->widget), state == 1);
        } else if (slot->kind == GadgetKind::TrackBar) {
            gtk_range_set_value(GTK_RANGE(slot->widget), state); // the adjustment limits it
        }
        --quiet_;
    }

    int GetGadgetState(int gadget) override
    {
        Gadget* slot = FindGadget(gadget);
        if (slot == nullptr) {
            return 0;
        }
        if (slot->kind == GadgetKind::CheckBox) {
            return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(slot->widget)) ? 1 : 0;
        }
        if (slot->kind == GadgetKind::TrackBar) {
            return static_cast<int>(std::nearbyint(gtk_range_get_value(GTK_RANGE(slot->widget))));
        }
        return 0;
    }

    void SetGadgetText(int gadget, const std::string& text) override
    {
        Gadget* slot = FindGadget(gadget);
        if (slot == nullptr) {
            return;
        }
        switch (slot->kind) {
        case GadgetKind::Text:
            gtk_label_set_text(GTK_LABEL(slot->widget), text.c_str());
            break;
        case GadgetKind::Button:
        case GadgetKind::CheckBox:
            gtk_button_set_label(GTK_BUTTON(slot->widget), text.c_str());
            break;
        case GadgetKind::Frame:
            gtk_frame_set_label(GTK_FRAME(slot->widget), text.c_str());
            break;
        default:
            break;
        }
    }

    WindowEvent WaitWindowEvent() override
    {
        while (queue_.Empty()) {
            if (TerminationRequested()) {
                return WindowEvent::CloseWindow; // as the close box would
            }
            if (windows_.empty()) {
                return WindowEvent::Other; // nothing is left that could raise an event
            }
            gtk_main_iteration_do(TRUE);
        }
        const WindowEventQueue::Entry entry = queue_.Pop();
        eventGadget_ = entry.gadget;
        return entry.kind;
    }

    int EventGadget() override { return eventGadget_; }

    void OpenUrl(const std::string& url) override
    {
        // The address is the one argument of xdg-open: no shell sees it.
        gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
            g_clear_error(&error);
        }
    }

    void Release()
    {
        releasing_ = true;
        for (auto& entry : images_) {
            DropSurface(*entry.second);
        }
        images_.clear();
        while (!windows_.empty()) {
            CloseWindow(windows_.begin()->first);
        }
        if (initialised_) {
            while (gtk_events_pending()) {
                gtk_main_iteration_do(FALSE);
            }
            gdk_display_flush(gdk_display_get_default());
        }
        releasing_ = false;
    }

private:
    // Wakes the event wait, which then sees the termination request.
    static gboolean OnTerminationRequest(gint, GIOCondition, gpointer) { return G_SOURCE_REMOVE; }

    bool Initialise()
    {
        if (!initTried_) {
            initTried_ = true;
            // Without argv GTK knows no program name; the window class then
            // names the program so that desktops can match its icon.
            if (g_get_prgname() == nullptr) {
                g_set_prgname("hollyvane-christmas");
            }
            // The dialog draws without OpenGL; GDK's probe of it at start-up
            // crashes when the display goes away meanwhile.
            g_setenv("GDK_GL", "disable", TRUE);
            initialised_ = gtk_init_check(nullptr, nullptr) != FALSE;
            if (initialised_) {
                if (TerminationDescriptor() >= 0) {
                    g_unix_fd_add(TerminationDescriptor(), G_IO_IN, OnTerminationRequest, nullptr);
                }
                GtkCssProvider* style = gtk_css_provider_new();
                gtk_css_provider_load_from_data(style, CompactStyle(Dpi()).c_str(), -1, nullptr);
                gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                                          GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
                g_object_unref(style);
            }
        }
        return initialised_;
    }

    // A top-level window, not yet shown: not resizable, with the program's
    // icon, a GtkFixed of the client size for the gadgets, the signals the
    // events come from, and a caption with the system menu and the close box
    // only (no minimise or maximise box, no resizing frame).
    std::unique_ptr<Window> NewWindow(int window, int w, int h, const std::string& title, int flags)
    {
        auto slot = std::make_unique<Window>();
        slot->owner = this;
        slot->number = window;
        slot->clientWidth = std::max(1, Px(w));
        slot->clientHeight = std::max(1, Px(h));
        slot->centred = (flags & kWindowScreenCentered) != 0;

        GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        slot->window = top;
        gtk_window_set_title(GTK_WINDOW(top), title.c_str());
        gtk_window_set_resizable(GTK_WINDOW(top), FALSE);
        gtk_window_set_type_hint(GTK_WINDOW(top), GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_decorated(GTK_WINDOW(top), (flags & kWindowSystemMenu) != 0);
        gtk_window_set_deletable(GTK_WINDOW(top), TRUE);
        SetProgramIcon(GTK_WINDOW(top));

        slot->fixed = gtk_fixed_new();
        gtk_widget_set_size_request(slot->fixed, slot->clientWidth, slot->clientHeight);
        gtk_container_add(GTK_CONTAINER(top), slot->fixed);

        g_signal_connect(top, "delete-event", G_CALLBACK(OnDeleteEvent), slot.get());
        g_signal_connect(top, "key-press-event", G_CALLBACK(OnKeyPress), slot.get());
        g_signal_connect(top, "destroy", G_CALLBACK(OnDestroy), slot.get());
        g_signal_connect(top, "map-event", G_CALLBACK(OnMapEvent), slot.get());

        gtk_widget_realize(top);
        if (GdkWindow* surface = gtk_widget_get_window(top)) {
            gdk_window_set_functions(surface, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
            if ((flags & kWindowSystemMenu) != 0) {
                gdk_window_set_decorations(
                    surface, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
            }
        }
        return slot;
    }

    // Waits on GTK's events until the window manager has shown the window
    // (its map event), so that its frame is known and the outer rectangle can
    // be centred; a termination request, or a window manager that has not
    // shown it within kShowWaitMilliseconds, ends the wait too. False when the
    // window was destroyed meanwhile.
    bool WaitUntilShown(Window& opened)
    {
        bool late = false;
        const guint timer = g_timeout_add(kShowWaitMilliseconds, OnShowWaitOver, &late);
        while (current_ == &opened && !opened.mapped && !late && !TerminationRequested()) {
            gtk_main_iteration_do(TRUE);
        }
        if (!late) {
            g_source_remove(timer);
        }
        return current_ == &opened;
    }

    static gboolean OnShowWaitOver(gpointer late)
    {
        *static_cast<bool*>(late) = true;
        return G_SOURCE_REMOVE;
    }

    // Logical units scale with the system DPI, the same measure start-up uses.
    static double Dpi()
    {
        const double factor = SystemDpi() / 96.0;
        return factor > 0.0 ? factor : 1.0;
    }

    static int Px(int logical) { return LogicalToPixels(logical, Dpi()); }

    void Centre(Window& window, int outerWidth, int outerHeight)
    {
        GdkDisplay* display = gtk_widget_get_display(window.window);
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (monitor == nullptr) {
            return;
        }
        GdkRectangle screen;
        gdk_monitor_get_geometry(monitor, &screen);
        const int x = (screen.width - std::min(screen.width, outerWidth)) / 2;
        const int y = (screen.height - std::min(screen.height, outerHeight)) / 2;
        gtk_window_set_gravity(GTK_WINDOW(window.window), GDK_GRAVITY_NORTH_WEST);
        gtk_window_move(GTK_WINDOW(window.window), screen.x + x, screen.y + y);
    }

    void SetProgramIcon(GtkWindow* window)
    {
        GList* icons = nullptr;
        for (const FileBytes& icon : icons_) {
            if (GdkPixbuf* pixbuf = PixbufFromPng(icon)) {
                icons = g_list_append(icons, pixbuf);
            } else if (!iconReported_) {
                Log("the window icon cannot be decoded: GdkPixbuf does not accept it");
                iconReported_ = true;
            }
        }
        if (icons != nullptr) {
            gtk_window_set_icon_list(window, icons);
            g_list_free_full(icons, g_object_unref);
        }
    }

    Gadget& Place(int number, GadgetKind kind, GtkWidget* widget, int x, int y, int w, int h)
    {
        DestroyGadget(number);
        auto slot = std::make_unique<Gadget>();
        slot->owner = this;
        slot->number = number;
        slot->kind = kind;
        slot->widget = widget;
        // Only the button, the check box and the slider take the keyboard focus.
        gtk_widget_set_can_focus(widget, kind == GadgetKind::Button || kind == GadgetKind::CheckBox ||
                                             kind == GadgetKind::TrackBar);
        gtk_widget_set_size_request(widget, w < 0 ? -1 : Px(w), h < 0 ? -1 : Px(h));
        gtk_fixed_put(GTK_FIXED(current_->fixed), widget, Px(x), Px(y));
        gtk_widget_show(widget);
        g_signal_connect(widget, "destroy", G_CALLBACK(OnGadgetDestroy), slot.get());
        Gadget& placed = *slot;
        gadgets_[number] = std::move(slot);
        return placed;
    }

    Gadget* FindGadget(int number)
    {
        const auto it = gadgets_.find(number);
        return it == gadgets_.end() ? nullptr : it->second.get();
    }

    Image* FindImage(int number)
    {
        const auto it = images_.find(number);
        return it == images_.end() ? nullptr : it->second.get();
    }

    cairo_surface_t* SurfaceOfHandle(std::uintptr_t handle)
    {
        for (auto& entry : images_) {
            if (handle != 0 && reinterpret_cast<std::uintptr_t>(entry.second->surface) == handle) {
                return entry.second->surface;
            }
        }
        return nullptr;
    }

    static void DropSurface(Image& image)
    {
        if (image.surface != nullptr) {
            cairo_surface_destroy(image.surface);
            image.surface = nullptr;
        }
    }

    void DestroyGadget(int number)
    {
        Gadget* slot = FindGadget(number);
        if (slot != nullptr) {
            gtk_widget_destroy(slot->widget); // its destroy handler forgets the slot
        }
    }

    void CloseWindow(int number)
    {
        const auto it = windows_.find(number);
        if (it != windows_.end()) {
            gtk_widget_destroy(it->second->window); // its destroy handler forgets the slot
        }
    }

    void Queue(WindowEvent kind, int gadget)
    {
        if (quiet_ == 0) {
            queue_.Push(kind, gadget);
        }
    }

    static void OnGadgetSignal(GtkWidget*, gpointer data)
    {
        auto* slot = static_cast<Gadget*>(data);
        slot->owner->Queue(WindowEvent::Gadget, slot->number);
    }

    static gboolean OnSliderRelease(GtkWidget*, GdkEventButton*, gpointer data)
    {
        OnGadgetSignal(nullptr, data);
        return FALSE;
    }

    static gboolean OnSliderKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        if (IsSliderKey(event->keyval)) {
            OnGadgetSignal(nullptr, data);
        }
        return FALSE;
    }

    static void OnGadgetDestroy(GtkWidget*, gpointer data)
    {
        auto* slot = static_cast<Gadget*>(data);
        GtkGadgets* owner = slot->owner;
        const auto it = owner->gadgets_.find(slot->number);
        if (it != owner->gadgets_.end() && it->second.get() == slot) {
            owner->gadgets_.erase(it);
        }
    }

    static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* window = static_cast<Window*>(data);
        window->owner->Queue(WindowEvent::CloseWindow, 0);
        return TRUE; // the window stays until the runtime is released
    }

    // Esc, before the gadget with the focus sees it: a close request, as in a
    // dialog box; every other key goes on to the gadgets.
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        if (event->keyval != GDK_KEY_Escape) {
            return FALSE;
        }
        auto* window = static_cast<Window*>(data);
        window->owner->Queue(WindowEvent::CloseWindow, 0);
        return TRUE;
    }

    static gboolean OnMapEvent(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<Window*>(data)->mapped = true;
        return FALSE;
    }

    static void OnDestroy(GtkWidget*, gpointer data)
    {
        auto* window = static_cast<Window*>(data);
        GtkGadgets* owner = window->owner;
        if (owner->current_ == window) {
            owner->current_ = nullptr;
        }
        const auto it = owner->windows_.find(window->number);
        if (it != owner->windows_.end() && it->second.get() == window) {
            // A window that vanishes without a close request (destroyed from
            // outside) still ends whoever waits for its close event.
            if (!owner->releasing_) {
                owner->queue_.Push(WindowEvent::CloseWindow, 0);
            }
            owner->windows_.erase(it);
        }
    }

    bool initTried_ = false;
    bool initialised_ = false;
    bool releasing_ = false;
    int quiet_ = 0;
    int eventGadget_ = 0;
    Window* current_ = nullptr;
    std::map<int, std::unique_ptr<Window>> windows_;
    std::map<int, std::unique_ptr<Gadget>> gadgets_;
    std::map<int, std::unique_ptr<Image>> images_;
    WindowEventQueue queue_;
    std::vector<FileBytes> icons_;
    std::set<const std::uint8_t*> undecodable_; // already reported
    bool iconReported_ = false;
};

std::unique_ptr<GtkGadgets>& Instance()
{
    static std::unique_ptr<GtkGadgets> instance;
    return instance;
}

} // namespace

extern GtkModuleServices gProgram;

} // namespace platform

// The module's entry points (the only names it exports).
extern "C" __attribute__((visibility("default"))) platform::Gadgets*
hv_open_gtk_gadgets(const platform::GtkModuleServices& services, const std::vector<platform::FileBytes>& icons)
{
    using namespace platform;
    gProgram = services;
    if (!Instance()) {
        Instance() = std::make_unique<GtkGadgets>();
    }
    Instance()->UseIcons(icons);
    return Instance().get();
}

extern "C" __attribute__((visibility("default"))) void hv_release_gtk_gadgets()
{
    if (platform::Instance()) {
        platform::Instance()->Release();
    }
}
