# The distribution's hardening flags for the Linux build: the stack protector, the checked
# (fortified) C library calls, and relocations made read-only and bound at start-up (relro,
# BIND_NOW), taken from dpkg-buildflags as Debian's own packages get them. Every target gets
# them, the program and the settings dialog's GTK module alike.
#
# The optimisation and debugging flags stay those of the build type, and a build instrumented
# by a sanitizer or for fuzzing goes without. _FORTIFY_SOURCE needs an optimised build: a
# Debug build goes without it.
option(HV_HARDENING "Build with the hardening flags that dpkg-buildflags gives" ON)
if(NOT HV_HARDENING OR WIN32 OR HV_SANITIZE OR HV_TSAN OR HV_FUZZ)
  return()
endif()
find_program(HV_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(HV_DPKG_BUILDFLAGS)
if(NOT HV_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (apt-get install dpkg-dev): building without hardening flags")
  return()
endif()

# hv_buildflags(<out> <FLAGS>): one kind of dpkg-buildflags' flags, as a list. BIND_NOW is not
# among its defaults; it is asked for as Debian's hack packages ask for it, on top of whatever
# the packager's DEB_BUILD_MAINT_OPTIONS already says.
function(hv_buildflags out kind)
  set(options "$ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+bindnow")
  string(STRIP "${options}" options)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${options}"
            ${HV_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

hv_buildflags(hv_cflags CFLAGS)
hv_buildflags(hv_cxxflags CXXFLAGS)
hv_buildflags(hv_cppflags CPPFLAGS)
hv_buildflags(hv_ldflags LDFLAGS)
foreach(flag IN LISTS hv_cflags)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
foreach(flag IN LISTS hv_cxxflags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
foreach(flag IN LISTS hv_cppflags)
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:${flag}>)
endforeach()
add_link_options(${hv_ldflags})
message(STATUS "Hardening flags: ${hv_cxxflags} ${hv_cppflags} ${hv_ldflags}")
