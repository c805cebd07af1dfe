# What `cmake --install` puts in place, and the packages CPack makes from it:
# a .deb from a Linux build, a .zip from the Windows build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  # A Windows user unpacks one folder: the program with its README and license.
  install(TARGETS brelvantor RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
else()
  set(package_folder "${CMAKE_INSTALL_LIBDIR}/cmake/Brelvantor")
  install(TARGETS brelvantor EXPORT BrelvantorTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/brelvantor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brelvantor)
  install(EXPORT BrelvantorTargets NAMESPACE Brelvantor:: DESTINATION ${package_folder})
  write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/BrelvantorConfigVersion.cmake"
                                   COMPATIBILITY SameMajorVersion)
  install(FILES cmake/BrelvantorConfig.cmake cmake/BrelvantorFunctions.cmake
                "${CMAKE_CURRENT_BINARY_DIR}/BrelvantorConfigVersion.cmake"
          DESTINATION ${package_folder})
endif()

set(CPACK_PACKAGE_NAME brelvantor)
set(CPACK_PACKAGE_VENDOR "Brelvantor")
set(CPACK_PACKAGE_CONTACT "Brelvantor developers <dev@brelvantor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Packs files into one block-aligned image and a C header of their offsets")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packages")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES TRUE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
