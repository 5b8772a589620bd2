# Run by `cmake --install` (see HarnessInstall.cmake): installs the public headers under
# <includedir>/harness/. The platform layer's headers, `platform/*.hpp` in the sources, go to
# harness/platform/, and every installed header that includes one names it by that path, so the
# installed tree holds no directory outside harness/.
#
# Input: HARNESS_SOURCE_DIR, HARNESS_HEADERS (paths relative to it), HARNESS_STAGE_DIR (where the
# rewritten copies are made), HARNESS_INCLUDE_DESTINATION.
foreach(header IN LISTS HARNESS_HEADERS)
  set(installed "${header}")
  if(header MATCHES "^platform/")
    set(installed "harness/${header}")
  endif()
  file(READ "${HARNESS_SOURCE_DIR}/${header}" text)
  string(REGEX REPLACE "(#[ \t]*include[ \t]*\")platform/" "\\1harness/platform/" text "${text}")
  set(staged "${HARNESS_STAGE_DIR}/${installed}")
  file(WRITE "${staged}" "${text}")
  get_filename_component(installed_dir "${installed}" DIRECTORY)
  # file(INSTALL) reports each file and honours DESTDIR, as install(FILES) does.
  if(IS_ABSOLUTE "${HARNESS_INCLUDE_DESTINATION}")
    set(destination "${HARNESS_INCLUDE_DESTINATION}/${installed_dir}")
  else()
    set(destination "${CMAKE_INSTALL_PREFIX}/${HARNESS_INCLUDE_DESTINATION}/${installed_dir}")
  endif()
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${staged}")
endforeach()
