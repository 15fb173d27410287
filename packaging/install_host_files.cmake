# Install-time step: the files that name installed paths, made for the prefix actually installed to, and the hack link.
#
# Run from cmake_install.cmake, where CMAKE_INSTALL_PREFIX is the prefix of this installation (also
# under "cmake --install --prefix" and CPack) and file(INSTALL) adds $ENV{DESTDIR}. The install rules
# set HV_HACK_DIR, HV_BINDIR, HV_DATADIR, HV_MANDIR, HV_DOC_DIR, HV_APPSTREAM_ID, HV_SOURCE_DIR,
# HV_WORK_DIR, HV_VERSION and HV_GZIP.

function(hv_full_path out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

hv_full_path(hack_dir "${HV_HACK_DIR}")
hv_full_path(bin_dir "${HV_BINDIR}")
hv_full_path(data_dir "${HV_DATADIR}")
hv_full_path(man_dir "${HV_MANDIR}")
hv_full_path(doc_dir "${HV_DOC_DIR}")

# Manual pages and changelogs are installed compressed, without a time stamp, as Debian's
# packages have them (left as they are where there is no gzip).
function(hv_install_compressed file destination)
  if(HV_GZIP)
    execute_process(COMMAND "${HV_GZIP}" -9nf "${file}" RESULT_VARIABLE gzip_result)
    if(NOT gzip_result EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${file}")
    endif()
    set(file "${file}.gz")
  endif()
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${file}")
endfunction()

set(PROJECT_VERSION "${HV_VERSION}")
set(HV_HACK_PATH "${hack_dir}/hollyvane-christmas")
set(HV_XML_PATH "${data_dir}/xscreensaver/config/hollyvane-christmas.xml")
set(HV_DESKTOP_PATH "${data_dir}/applications/screensavers/hollyvane-christmas.desktop")
set(HV_PROGRAM_PATH "${bin_dir}/hollyvane-christmas")
set(HV_UNIT_PATH "${CMAKE_INSTALL_PREFIX}/lib/systemd/user/hollyvane-christmas-idle@.service")
set(HV_AUTOSTART_PATH "${data_dir}/hollyvane-christmas/hollyvane-christmas-idle.desktop")

# The hack: a relative link to the program, so the package carries the program (artwork and music
# included) once and the link stays right wherever the tree is unpacked.
file(RELATIVE_PATH link_target "${hack_dir}" "${bin_dir}/hollyvane-christmas")
set(link "$ENV{DESTDIR}${HV_HACK_PATH}")
message(STATUS "Installing: ${link} -> ${link_target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${hack_dir}")
file(REMOVE "${link}")
file(CREATE_LINK "${link_target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

configure_file("${HV_SOURCE_DIR}/hollyvane-christmas.desktop.in" "${HV_WORK_DIR}/hollyvane-christmas.desktop" @ONLY)
file(INSTALL DESTINATION "${data_dir}/applications/screensavers" TYPE FILE
     FILES "${HV_WORK_DIR}/hollyvane-christmas.desktop")

# The settings dialog in the applications menu (and the software centres' launch button).
configure_file("${HV_SOURCE_DIR}/${HV_APPSTREAM_ID}.desktop.in" "${HV_WORK_DIR}/${HV_APPSTREAM_ID}.desktop" @ONLY)
file(INSTALL DESTINATION "${data_dir}/applications" TYPE FILE FILES "${HV_WORK_DIR}/${HV_APPSTREAM_ID}.desktop")

# The idle watcher, installed off: a user systemd unit whose instance is the
# minutes, and an autostart entry kept where no desktop looks for one, for a
# user to copy into ~/.config/autostart (README: "The idle watcher").
configure_file("${HV_SOURCE_DIR}/hollyvane-christmas-idle@.service.in" "${HV_WORK_DIR}/hollyvane-christmas-idle@.service"
               @ONLY)
get_filename_component(unit_dir "${HV_UNIT_PATH}" DIRECTORY)
get_filename_component(autostart_dir "${HV_AUTOSTART_PATH}" DIRECTORY)
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE
     FILES "${HV_WORK_DIR}/hollyvane-christmas-idle@.service")
configure_file("${HV_SOURCE_DIR}/hollyvane-christmas-idle.desktop.in" "${HV_WORK_DIR}/hollyvane-christmas-idle.desktop"
               @ONLY)
file(INSTALL DESTINATION "${autostart_dir}" TYPE FILE FILES "${HV_WORK_DIR}/hollyvane-christmas-idle.desktop")

configure_file("${HV_SOURCE_DIR}/hollyvane-christmas.6.in" "${HV_WORK_DIR}/hollyvane-christmas.6" @ONLY)
hv_install_compressed("${HV_WORK_DIR}/hollyvane-christmas.6" "${man_dir}/man6")
# A native package's changelog is changelog.gz.
configure_file("${HV_SOURCE_DIR}/debian/changelog" "${HV_WORK_DIR}/changelog" COPYONLY)
hv_install_compressed("${HV_WORK_DIR}/changelog" "${doc_dir}")
