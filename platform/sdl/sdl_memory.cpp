// SDL's memory, with whole pictures in large blocks.
#include "platform/sdl/sdl_memory.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/large_blocks.h"

namespace platform {

namespace {

struct Functions {
    SDL_malloc_func malloc = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
};

// SDL's own functions, for everything but large blocks.
Functions gSdl;
// The large blocks SDL holds, by address, with their sizes.
std::mutex gLock;
std::map<void*, std::size_t> gBlocks;

// The size of a large block SDL holds (taken off the list when forget is
// set); 0 for other memory.
std::size_t LargeSize(void* p, bool forget)
{
    std::lock_guard<std::mutex> hold(gLock);
    auto found = gBlocks.find(p);
    if (found == gBlocks.end()) return 0;
    const std::size_t bytes = found->second;
    if (forget) gBlocks.erase(found);
    return bytes;
}

// A large block (zeroed) that SDL holds from now on.
void* Large(std::size_t bytes)
{
    void* block = AllocateLarge(bytes);
    if (!block) return nullptr;
    std::lock_guard<std::mutex> hold(gLock);
    gBlocks[block] = bytes;
    return block;
}

void* SDLCALL Malloc(size_t bytes)
{
    return bytes < kLargeBlockBytes ? gSdl.malloc(bytes) : Large(bytes);
}

void* SDLCALL Calloc(size_t count, size_t size)
{
    if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
    const std::size_t bytes = count * size;
    return bytes < kLargeBlockBytes ? gSdl.calloc(count, size) : Large(bytes);
}

void SDLCALL Free(void* p)
{
    if (!p) return;
    if (const std::size_t bytes = LargeSize(p, true)) {
        FreeLarge(p, bytes);
    } else {
        gSdl.free(p);
    }
}

void* SDLCALL Realloc(void* p, size_t bytes)
{
    const std::size_t old = p ? LargeSize(p, false) : 0;
    // Memory of SDL's own stays with SDL's functions, whatever its new size.
    if (old == 0) return gSdl.realloc(p, bytes);
    void* moved = Malloc(bytes == 0 ? 1 : bytes);
    if (!moved) return nullptr;
    std::memcpy(moved, p, std::min(old, bytes));
    Free(p);
    return moved;
}

} // namespace

void RouteSdlMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_GetMemoryFunctions(&gSdl.malloc, &gSdl.calloc, &gSdl.realloc, &gSdl.free);
        if (SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, Free) != 0) gSdl = Functions{};
    });
}

} // namespace platform
