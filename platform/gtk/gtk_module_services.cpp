// Inside the GTK module: the program's facilities the gadgets call, reached
// through what the program handed over when it loaded the module.
#include "platform/gtk/gtk_module.h"
#include "platform/large_blocks.h"
#include "platform/system.h"
#include "platform/termination.h"

namespace platform {

GtkModuleServices gProgram;

bool LoadImagePixels(const std::uint8_t* data, DecodedImage& out)
{
    return gProgram.loadImagePixels(data, out);
}

void* AllocateLarge(std::size_t bytes)
{
    return gProgram.allocateLarge(bytes);
}

void FreeLarge(void* block, std::size_t bytes)
{
    gProgram.freeLarge(block, bytes);
}

bool TerminationRequested()
{
    return gProgram.terminationRequested();
}

int TerminationDescriptor()
{
    return gProgram.terminationDescriptor();
}

int SystemDpi()
{
    return gProgram.systemDpi();
}

} // namespace platform
