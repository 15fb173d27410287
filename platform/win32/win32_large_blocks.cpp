// Large blocks as committed virtual memory of their own.
#include "platform/large_blocks.h"

#include "platform/win32/win32.h"

namespace platform {

void* AllocateLarge(std::size_t bytes)
{
    if (bytes == 0) return nullptr;
    // Zeroed by the system; large pages would need a privilege users lack.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLarge(void* block, std::size_t)
{
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// The system's heap gives free pages back by itself.
void GiveFreedMemoryBack() {}

} // namespace platform
