# Installing the harness as a package that other projects find with find_package(harness CONFIG):
# headers under include/ (harness/ and the platform/ headers they use), the static libraries, and
# the package config with the imported targets and harness_discover_tests.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(harness_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/harness")
set_target_properties(harness_main PROPERTIES EXPORT_NAME main)
install(TARGETS harness harness_main harness_run harness_report harness_term harness_cli harness_launch
                harness_core harness_text platform
        EXPORT harnessTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(DIRECTORY harness/ DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/harness"
        FILES_MATCHING PATTERN "*.hpp"
        PATTERN "selftest" EXCLUDE PATTERN "testdata" EXCLUDE
        PATTERN "test_support.hpp" EXCLUDE PATTERN "test_entry.hpp" EXCLUDE
        PATTERN "regex_syntax.hpp" EXCLUDE)
# win32.hpp includes <windows.h> and serves the platform layer's own sources only.
install(DIRECTORY platform/ DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/platform"
        FILES_MATCHING PATTERN "*.hpp" PATTERN "win32.hpp" EXCLUDE)
install(EXPORT harnessTargets NAMESPACE harness:: DESTINATION "${harness_package_dir}")

configure_package_config_file(cmake/harnessConfig.cmake.in "${CMAKE_BINARY_DIR}/harnessConfig.cmake"
                              INSTALL_DESTINATION "${harness_package_dir}")
write_basic_package_version_file("${CMAKE_BINARY_DIR}/harnessConfigVersion.cmake" VERSION 0.1.0
                                 COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/harnessConfig.cmake" "${CMAKE_BINARY_DIR}/harnessConfigVersion.cmake"
              cmake/HarnessDiscoverTests.cmake cmake/HarnessDiscoverTestsScript.cmake
        DESTINATION "${harness_package_dir}")
