// Between the program and its GTK module: the settings dialog's windows and
// gadgets live in a module of their own, loaded when the dialog first asks
// for one, so that a screen saver's start never loads GTK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/backends.h"
#include "platform/decoders.h"
#include "platform/gadgets.h"

namespace platform {

// What the module takes from the program rather than from copies of its
// own: the decoder registry, the large blocks whole pictures are kept in,
// the termination requests and the system DPI.
struct GtkModuleServices {
    bool (*loadImagePixels)(const std::uint8_t* data, DecodedImage& out) = nullptr;
    void* (*allocateLarge)(std::size_t bytes) = nullptr;
    void (*freeLarge)(void* block, std::size_t bytes) = nullptr;
    bool (*terminationRequested)() = nullptr;
    int (*terminationDescriptor)() = nullptr;
    int (*systemDpi)() = nullptr;
};

// The module's two entry points, looked up by these names: the gadgets
// (built on first call, given the program's icons at every call), and their
// release.
using OpenGtkGadgets = Gadgets* (*)(const GtkModuleServices& services, const std::vector<FileBytes>& icons);
using ReleaseGtkGadgets = void (*)();
constexpr const char* kOpenGtkGadgets = "hv_open_gtk_gadgets";
constexpr const char* kReleaseGtkGadgets = "hv_release_gtk_gadgets";

// The module's file name (looked for as platform/program_modules.h says).
constexpr const char* kGtkModuleFile = "hollyvane-christmas-gtk.so";

} // namespace platform
