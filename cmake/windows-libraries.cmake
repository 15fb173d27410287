# The Windows program's libraries, as scripts/build-windows.sh built them, under the target names the backends link.
#
# Static libraries from the prefixes the toolchain file searches
# (HV_WIN_PREFIXES); each becomes the imported target that pkg-config would
# have made on Linux, so the backends' CMakeLists.txt stay the same.
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(Vorbis CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_path(HV_SPNG_INCLUDE_DIR spng.h REQUIRED)
find_library(HV_SPNG_LIBRARY NAMES libspng.a spng REQUIRED)

add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2_ttf::SDL2_ttf-static SDL2::SDL2-static)
# The program has its own main: SDL's WinMain stays out.
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)

add_library(PkgConfig::VORBIS INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::VORBIS INTERFACE Vorbis::vorbisfile)

add_library(PkgConfig::SPNG INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::SPNG INTERFACE ${HV_SPNG_INCLUDE_DIR})
target_compile_definitions(PkgConfig::SPNG INTERFACE SPNG_STATIC)
target_link_libraries(PkgConfig::SPNG INTERFACE ${HV_SPNG_LIBRARY} ZLIB::ZLIB)
