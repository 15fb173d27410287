# Checks that the #include lines keep the layers apart: cmake -DROOT=<source tree> -DRULE=<rule> -P check_layers.cmake
#
# Rules:
#   third-party  Outside the backend folders (every folder under platform/),
#                an <...> include names only a standard C or C++ header or a
#                POSIX one, and a "..." include names a file of the tree that
#                is not inside a backend folder.
#   modes        scene/, preview/, dialog/, watcher/, room/, settings/ and imaging/
#                include nothing from app/, and no mode (scene/, preview/,
#                dialog/, watcher/) includes another mode.
#   folders      Each logic folder's "..." includes name only the folders
#                docs/ARCHITECTURE.md's table gives it (the table below):
#                app/ everything, scene/ room/ settings/ assets/, and so
#                on; "platform" means the platform interfaces
#                (platform/*.h), never a backend's header, and
#                platform/backends.h (the real backends) only for app/.
#   platform     platform/ and its backends include nothing from the logic
#                folders (the asset catalogue included): what a backend needs
#                to know comes in through its interface.
#   libraries    A backend includes the headers of the libraries its own
#                target links and no others (the table below, kept beside
#                the links in platform/*/CMakeLists.txt): SDL in the SDL and
#                Win32 backends and in the X11 side of SDL's windows, Xlib
#                in the X11 backend, GTK and GLib in the GTK backend, GIO in
#                the GIO backend, wayland-client in the Wayland backend, and so on.
#                The idle watcher's module (platform/idle/) links GIO,
#                wayland-client and libXss: their headers stay in the files
#                built into it (platform/gio/, platform/wayland/,
#                platform/x11/x11_idle.cpp), and the module's own entry point
#                and the program's loader include none of them.
# Fails with one line per offending include.
cmake_minimum_required(VERSION 3.20)

if(NOT ROOT OR NOT RULE)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -DRULE=third-party|modes|folders|platform|libraries -P check_layers.cmake")
endif()

set(logic_folders app scene preview dialog watcher room settings imaging assets)

# The includes of the sources under the given folders, as "file|kind|name"
# entries, kind being "<" or "\"".
function(collect_includes out)
  set(entries)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.c)
    foreach(file IN LISTS files)
      file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include")
      foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
          list(APPEND entries "${file}|<|${CMAKE_MATCH_1}")
        elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
          list(APPEND entries "${file}|\"|${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

# True for the headers of the C and C++ standard libraries and of POSIX.
function(is_system_header name out)
  set(c_and_posix
    assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h
    signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h string.h
    tgmath.h threads.h time.h uchar.h wchar.h wctype.h
    aio.h arpa/inet.h dirent.h dlfcn.h fcntl.h fnmatch.h glob.h grp.h iconv.h langinfo.h libgen.h netdb.h
    net/if.h netinet/in.h netinet/tcp.h poll.h pthread.h pwd.h regex.h sched.h semaphore.h spawn.h strings.h
    syslog.h termios.h unistd.h utime.h wordexp.h)
  if(name MATCHES "^[a-z_]+$" OR name MATCHES "^sys/[a-z]+\\.h$")
    set(${out} TRUE PARENT_SCOPE)  # <vector>, <cstdint>, <sys/stat.h>
  elseif(name IN_LIST c_and_posix)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(faults)

if(RULE STREQUAL "third-party")
  collect_includes(entries ${logic_folders} platform)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 kind)
    list(GET parts 2 name)
    get_filename_component(dir ${file} DIRECTORY)
    if(file MATCHES "^platform/[^/]+/")
      continue()  # a backend: its own libraries are its business
    endif()
    if(kind STREQUAL "<")
      is_system_header("${name}" system)
      if(NOT system)
        list(APPEND faults "${file}: #include <${name}>: a third-party header outside the backends")
      endif()
    elseif(NOT EXISTS ${ROOT}/${name} AND NOT EXISTS ${ROOT}/${dir}/${name})
      list(APPEND faults "${file}: #include \"${name}\": not a file of the tree (a third-party header?)")
    elseif(name MATCHES "^platform/[^/]+/")
      list(APPEND faults "${file}: #include \"${name}\": a backend's header outside the backends")
    endif()
  endforeach()

elseif(RULE STREQUAL "modes")
  set(modes scene preview dialog watcher)
  collect_includes(entries ${modes} room settings imaging)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 kind)
    list(GET parts 2 name)
    string(REGEX REPLACE "/.*" "" from "${file}")
    string(REGEX REPLACE "/.*" "" to "${name}")
    if(name MATCHES "^app/")
      list(APPEND faults "${file}: #include \"${name}\": a mode reaching back up into app/")
    elseif(kind STREQUAL "\"" AND from IN_LIST modes AND to IN_LIST modes AND NOT from STREQUAL to)
      list(APPEND faults "${file}: #include \"${name}\": a mode including another mode")
    endif()
  endforeach()

elseif(RULE STREQUAL "folders")
  # "<folder>|<what it may include besides itself>", as docs/ARCHITECTURE.md's table says.
  set(table
    "app|scene preview dialog watcher room settings imaging assets platform"
    "scene|room settings assets platform"
    "preview|room assets platform"
    "dialog|settings assets platform"
    "watcher|platform"
    "room|assets platform"
    "settings|platform"
    "imaging|platform"
    "assets|platform/art.h")
  foreach(row IN LISTS table)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 folder)
    list(GET row 1 allowedText)
    string(REPLACE " " ";" allowed "${allowedText}")
    collect_includes(entries ${folder})
    foreach(entry IN LISTS entries)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 file)
      list(GET parts 1 kind)
      list(GET parts 2 name)
      string(REGEX REPLACE "/.*" "" to "${name}")
      if(NOT kind STREQUAL "\"" OR NOT name MATCHES "/" OR to STREQUAL folder)
        continue()
      endif()
      # platform/backends.h names the real backends: only app/ builds them.
      if(name STREQUAL "platform/backends.h" AND NOT folder STREQUAL "app")
        list(APPEND faults "${file}: #include \"${name}\": only app/ includes the backends (docs/ARCHITECTURE.md)")
        continue()
      endif()
      if(name IN_LIST allowed OR (to IN_LIST allowed AND NOT name MATCHES "^platform/[^/]+/"))
        continue()
      endif()
      list(APPEND faults "${file}: #include \"${name}\": ${folder}/ may include only ${allowedText} (docs/ARCHITECTURE.md)")
    endforeach()
  endforeach()

elseif(RULE STREQUAL "platform")
  collect_includes(entries platform)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 2 name)
    foreach(folder IN LISTS logic_folders)
      if(name MATCHES "^${folder}/")
        list(APPEND faults "${file}: #include \"${name}\": the platform reaching up into ${folder}/")
      endif()
    endforeach()
  endforeach()

elseif(RULE STREQUAL "libraries")
  # "<header pattern>@<where it may be included: path patterns, comma-separated>"
  set(owners
    "^SDL@^platform/sdl/,^platform/win32/,^platform/x11/x11_sdl(_window|_screen_windows|_canvas)\\.cpp$"
    "^vorbis/@^platform/vorbis/"
    "^X11/@^platform/x11/"
    "^xcb/@^platform/x11/"
    "^X11/extensions/scrnsaver\\.h$@^platform/x11/x11_idle\\.cpp$"
    "^(gtk|gdk)/|^glib@^platform/gtk/"
    "^gio/@^platform/gtk/,^platform/gio/"
    "^wayland-@^platform/wayland/"
    "^spng\\.h$@^platform/spng/"
    "^fontconfig/@^platform/fontconfig/"
    "^(windows|shlobj|shellapi|commctrl|winresrc)\\.h$@^platform/win32/")
  collect_includes(entries platform)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 kind)
    list(GET parts 2 name)
    if(NOT kind STREQUAL "<")
      continue()
    endif()
    foreach(owner IN LISTS owners)
      string(REPLACE "@" ";" owner "${owner}")
      list(GET owner 0 header)
      list(GET owner 1 places)
      if(NOT name MATCHES "${header}")
        continue()
      endif()
      string(REPLACE "," ";" places "${places}")
      set(allowed FALSE)
      foreach(place IN LISTS places)
        if(file MATCHES "${place}")
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        list(APPEND faults "${file}: #include <${name}>: a library this backend does not link")
      endif()
    endforeach()
  endforeach()

else()
  message(FATAL_ERROR "unknown rule ${RULE}")
endif()

if(faults)
  foreach(fault IN LISTS faults)
    message("${fault}")
  endforeach()
  list(LENGTH faults count)
  message(FATAL_ERROR "${RULE}: ${count} fault(s) in the layers")
endif()
message(STATUS "${RULE}: the layers hold")
