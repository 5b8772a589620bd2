# Installing the harness as a package that other projects find with find_package(harness CONFIG):
# the public headers under include/, the static libraries, and the package config with the imported
# targets and harness_discover_tests.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(harness_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/harness")
set_target_properties(harness_main PROPERTIES EXPORT_NAME main)
install(TARGETS harness harness_main harness_run harness_report harness_term harness_cli harness_launch
                harness_core harness_text platform
        EXPORT harnessTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
# The public face, chosen: what a test program includes (the markers, the entry, the helpers for
# suites of command-line programs) and the headers those reach. Test doubles, fixtures and the
# internals of each layer stay out; the install tier checks that every installed header finds its own
# includes here and includes neither GoogleTest nor an OS header.
set(harness_public_headers
    harness/harness.hpp
    harness/run/entry.hpp harness/run/registered_main.hpp
    harness/launch/expect.hpp harness/launch/launch.hpp harness/launch/sandbox.hpp
    harness/core/bench.hpp harness/core/descriptor.hpp harness/core/duration.hpp harness/core/outcome.hpp
    harness/core/panic.hpp harness/core/registry.hpp
    platform/error.hpp platform/process.hpp)
foreach(header IN LISTS harness_public_headers)
  get_filename_component(header_dir "${header}" DIRECTORY)
  install(FILES "${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${header_dir}")
endforeach()
install(EXPORT harnessTargets NAMESPACE harness:: DESTINATION "${harness_package_dir}")

configure_package_config_file(cmake/harnessConfig.cmake.in "${CMAKE_BINARY_DIR}/harnessConfig.cmake"
                              INSTALL_DESTINATION "${harness_package_dir}")
write_basic_package_version_file("${CMAKE_BINARY_DIR}/harnessConfigVersion.cmake" VERSION 0.1.0
                                 COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/harnessConfig.cmake" "${CMAKE_BINARY_DIR}/harnessConfigVersion.cmake"
              cmake/HarnessDiscoverTests.cmake cmake/HarnessDiscoverTestsScript.cmake
        DESTINATION "${harness_package_dir}")
