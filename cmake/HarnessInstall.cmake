# Installing the harness as a package that other projects find with find_package(harness CONFIG):
# the public headers under include/harness/, the static libraries (libharness_*), the package config with the imported
# targets and harness_discover_tests, and pkg-config files for builds that are not CMake's
# (`harness`: the libraries; `harness-main`: those and the ready-made main).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(harness_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/harness")
set_target_properties(harness_main PROPERTIES EXPORT_NAME main)
# Every installed name is the harness's, so that a shared prefix holds no bare `platform`.
set_target_properties(platform PROPERTIES OUTPUT_NAME harness_platform)
install(TARGETS harness harness_main harness_run harness_report harness_term harness_cli harness_launch
                harness_core harness_text platform
        EXPORT harnessTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
# The platform layer's headers go to include/harness/platform/, and the installed headers that include
# them name them there: the copies are made when the package is installed (HarnessInstallHeaders.cmake),
# so the sources keep their own include paths and a header changed in the tree costs no reconfigure.
include("${CMAKE_CURRENT_LIST_DIR}/HarnessPublicHeaders.cmake")
install(CODE "set(HARNESS_SOURCE_DIR [==[${PROJECT_SOURCE_DIR}]==])
set(HARNESS_HEADERS [==[${HARNESS_PUBLIC_HEADERS}]==])
set(HARNESS_STAGE_DIR [==[${CMAKE_BINARY_DIR}/harness-installed-headers]==])
set(HARNESS_INCLUDE_DESTINATION [==[${CMAKE_INSTALL_INCLUDEDIR}]==])")
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/HarnessInstallHeaders.cmake")
install(EXPORT harnessTargets NAMESPACE harness:: DESTINATION "${harness_package_dir}")

configure_package_config_file(cmake/harnessConfig.cmake.in "${CMAKE_BINARY_DIR}/harnessConfig.cmake"
                              INSTALL_DESTINATION "${harness_package_dir}")
write_basic_package_version_file("${CMAKE_BINARY_DIR}/harnessConfigVersion.cmake" VERSION 0.1.0
                                 COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/harnessConfig.cmake" "${CMAKE_BINARY_DIR}/harnessConfigVersion.cmake"
              cmake/HarnessDiscoverTests.cmake cmake/HarnessDiscoverTestsScript.cmake cmake/HarnessAddSuite.cmake
        DESTINATION "${harness_package_dir}")

# pkg-config: the libraries in link order, each layer before the layers it uses. The prefix is found
# from the file's own place, so the package may be installed anywhere (cmake --install --prefix).
file(RELATIVE_PATH harness_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" harness_pc_to_prefix "${harness_pc_to_prefix}")
set(harness_pc_libs "-lharness_run -lharness_report -lharness_term -lharness_cli -lharness_launch -lharness_core")
string(APPEND harness_pc_libs " -lharness_text -lharness_platform")
if(WIN32)
  string(APPEND harness_pc_libs " -lshell32 -luserenv -ladvapi32")
endif()
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/pkgconfig/harness.pc" CONTENT "prefix=\${pcfiledir}/${harness_pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: harness
Description: A test harness for command-line programs: markers, parallel runs, reports, launch helpers
Version: 0.1.0
Cflags: -I\${includedir} -std=c++20 -pthread
Libs: -L\${libdir} ${harness_pc_libs} -pthread
")
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/pkgconfig/harness-main.pc" CONTENT "prefix=\${pcfiledir}/${harness_pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}

Name: harness-main
Description: The harness with a main that runs the registered cases
Version: 0.1.0
Requires: harness
Libs: -L\${libdir} -lharness_main
")
install(FILES "${CMAKE_BINARY_DIR}/pkgconfig/harness.pc" "${CMAKE_BINARY_DIR}/pkgconfig/harness-main.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
