# What `cmake --install` puts in place. Included when BRELVANTOR_INSTALL is on:
# by default in Brelvantor's own build, and in a project that includes it
# only when that project asks for it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package holds a program for the build machine and CMake code, nothing
# that links into the consumer: any consumer may use it, whatever it builds
# for (a 32-bit Windows build with a 64-bit Linux packer, say).
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/BrelvantorConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
set(brelvantor_package_files
    cmake/BrelvantorConfig.cmake cmake/BrelvantorFunctions.cmake
    cmake/BrelvantorFinishImage.cmake "${CMAKE_CURRENT_BINARY_DIR}/BrelvantorConfigVersion.cmake")

# The documents the README links to, beside it as in the source tree, so
# that its links lead somewhere once installed.
# (On Linux the man pages are installed as such.)
set(brelvantor_documents
    docs/build-systems.md docs/names.md docs/development.md docs/performance.md
    docs/performance.png)

if(WIN32)
  # A Windows user unpacks one folder: the program with its README and
  # license, and the CMake package in cmake/, where find_package looks under
  # a prefix.
  set(package_folder cmake)
  install(TARGETS brelvantor brelvantor-inspect EXPORT BrelvantorTargets RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(FILES ${brelvantor_documents} docs/brelvantor.1 docs/brelvantor-inspect.1
          DESTINATION docs)
else()
  # Under share/: found whatever library architecture the consumer's build
  # has (lib/<triplet>/ would hide it from a cross build).
  set(package_folder ${CMAKE_INSTALL_DATADIR}/cmake/Brelvantor)
  install(TARGETS brelvantor brelvantor-inspect EXPORT BrelvantorTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Man pages are installed compressed, as Debian's policy and man expect.
  foreach(program brelvantor brelvantor-inspect)
    set(man_page "${CMAKE_CURRENT_BINARY_DIR}/${program}.1.gz")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${CMAKE_CURRENT_SOURCE_DIR}/docs/${program}.1")
    file(ARCHIVE_CREATE OUTPUT "${man_page}" PATHS "${CMAKE_CURRENT_SOURCE_DIR}/docs/${program}.1"
         FORMAT raw COMPRESSION GZip)
    install(FILES "${man_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()

  # The license as Debian's machine-readable copyright file.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
  file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" license_lines)
  set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  string(APPEND copyright "Upstream-Name: brelvantor\n\nFiles: *\n")
  set(license_text "")
  foreach(line IN LISTS license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      string(APPEND copyright "Copyright: ${CMAKE_MATCH_1}\n")
    endif()
    if(line STREQUAL "")
      string(APPEND license_text " .\n")
    else()
      string(APPEND license_text " ${line}\n")
    endif()
  endforeach()
  string(APPEND copyright "License: MIT\n${license_text}")
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/copyright" "${copyright}")
  install(FILES README.md "${CMAKE_CURRENT_BINARY_DIR}/copyright"
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brelvantor)
  install(FILES ${brelvantor_documents} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brelvantor/docs)
endif()

install(EXPORT BrelvantorTargets NAMESPACE Brelvantor:: DESTINATION ${package_folder})
install(FILES ${brelvantor_package_files} DESTINATION ${package_folder})
