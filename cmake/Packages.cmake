# The packages CPack makes from the install: a .deb from a Linux build, a
# .zip from the Windows build. Only in Brelvantor's own build: a project that
# includes Brelvantor keeps its own package settings.
set(CPACK_PACKAGE_NAME brelvantor)
set(CPACK_PACKAGE_VENDOR "Brelvantor")
set(CPACK_PACKAGE_CONTACT "Brelvantor developers <dev@brelvantor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Packs files into one block-aligned image and a C header of their offsets")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Brelvantor lays a list of files end to end into one image, each"
  "zero-padded to a whole number of blocks (2048 bytes unless told"
  "otherwise), and writes beside it a C-preprocessor header that gives every"
  "file's offset, padded size and true size. A program compiled with the"
  "header reads its data out of the image."
  "Names are Shift-JIS byte strings, and the image and header are the same"
  "byte for byte on Linux and Windows. Its CMake package packs images as"
  "part of a build with brelvantor_add_image(). brelvantor-inspect lists,"
  "checks and unpacks an image and writes a C table of its members.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES TRUE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # The libraries the program links, as dpkg-shlibdeps reads them off it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
