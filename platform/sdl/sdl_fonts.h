// Inside the platform only: the SDL_ttf object behind a font number.
#pragma once

#include <SDL_ttf.h>

namespace platform {

// The loaded font under that number, or nullptr.
TTF_Font* FontObject(int font);

} // namespace platform
