# CMake toolchain for cross-building 64-bit Windows programs with Debian's MinGW-w64 (POSIX thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HV_MINGW_HOST x86_64-w64-mingw32)
# The POSIX thread model gives std::thread and std::mutex; winpthread is linked statically.
set(CMAKE_C_COMPILER ${HV_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HV_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${HV_MINGW_HOST}-windres)
set(CMAKE_AR ${HV_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${HV_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries are looked up only in the MinGW system folder and in the prefixes
# of the libraries we built ourselves (HV_WIN_PREFIXES, a ";" list, from the
# environment so that CMake's own test projects see it too).
set(CMAKE_FIND_ROOT_PATH /usr/${HV_MINGW_HOST})
if(DEFINED ENV{HV_WIN_PREFIXES})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{HV_WIN_PREFIXES})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
