# brelvantor_add_image(<name> LIST <listfile> IMAGE <image> HEADER <header>
#                      [INDEX <index>] [MANIFEST <manifest>] [SIZE <bytes>]
#                      [WORKING_DIRECTORY <dir>] [CHARSET shift-jis|utf-8]
#                      [DEFINE_NAMES file|path] [ALL])
#
# Packs the members named in <listfile> into <image> and writes <header>
# beside it. Defines:
#   <name>        an INTERFACE library: a target that links it is built after
#                 the image and header and can #include the header by its
#                 file name (its folder is a system include folder);
#   <name>_files  the target that packs; build it alone with
#                 `cmake --build <dir> --target <name>_files`. ALL adds it to
#                 the default build, for an image that nothing links.
# and on <name> the properties BRELVANTOR_IMAGE and BRELVANTOR_HEADER, the
# absolute paths of the two files.
#
# With INDEX, brelvantor-inspect writes <index> from the header after each
# packing: a C table of the members for lookup by name at run time. It is
# tracked like the header (replaced only when its bytes change), its folder
# is a system include folder of <name> too, and the property BRELVANTOR_INDEX
# holds its absolute path.
#
# The list is read by the packer alone, at build time, so it may itself be
# made by the build (file(GENERATE) or another custom command's OUTPUT). The
# packer tells the build which files it read (its dependency file), so the
# image is packed again when the list or any member it names changes, and
# the header is replaced only when its bytes change: a member edited in place
# with its size kept recompiles nothing.
#
# With MANIFEST, the packer writes <manifest> with the image (its
# --manifest): JSON with every member's layout and SHA-256 and the image's,
# which `brelvantor-inspect check --manifest` checks the image against. It is
# replaced with the image on every packing, and the property
# BRELVANTOR_MANIFEST holds its absolute path.
#
# A relative LIST is taken from the current source folder, a relative IMAGE,
# HEADER, INDEX and MANIFEST from the current binary folder. The members are opened
# from WORKING_DIRECTORY (relative to the current source folder), by default
# the list's own folder, so that a list of names relative to itself works.
#
# CHARSET is the code the list's names are in, shift-jis (the default) or
# utf-8. It decides where a name's characters begin, and so its folders and
# define names; given here, it is the same whatever the locale the build
# runs in, and so are the image and the header. The packer warns where a
# name looks written in the other code; such a warning, like one of two
# members of one define name, shows in the build's output.
#
# DEFINE_NAMES says what a member's define name is made from: its file name
# (file, the default) or its path as listed, folders and all (path), so that
# stage1/bg.tim and stage2/bg.tim give stage1_bg_tim and stage2_bg_tim.
#
# A failed packing leaves the earlier image and header as they were, times
# included (the packer's --atomic), so the next build either packs again or
# keeps a complete pair; never a short image.
#
# The packer is Brelvantor::brelvantor, or the program named by the global
# property BRELVANTOR_PACKER (what a cross build of the source tree sets up:
# a packer built for the machine that runs the build); the inspector likewise
# Brelvantor::brelvantor-inspect or BRELVANTOR_INSPECTOR.
include_guard(GLOBAL)
if(CMAKE_VERSION VERSION_LESS 3.21)
  message(FATAL_ERROR "brelvantor_add_image needs CMake 3.21 or later")
endif()
set_property(GLOBAL PROPERTY BRELVANTOR_FINISH_SCRIPT
             "${CMAKE_CURRENT_LIST_DIR}/BrelvantorFinishImage.cmake")

function(brelvantor_add_image name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "ALL"
                        "LIST;IMAGE;HEADER;INDEX;MANIFEST;SIZE;WORKING_DIRECTORY;CHARSET;DEFINE_NAMES"
                        "")
  foreach(required LIST IMAGE HEADER)
    if(NOT ARG_${required})
      message(FATAL_ERROR "brelvantor_add_image(${name}): ${required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "brelvantor_add_image(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(charset shift-jis)
  if(DEFINED ARG_CHARSET)
    set(charset "${ARG_CHARSET}")
  endif()
  if(NOT charset MATCHES "^(shift-jis|utf-8)$")
    message(FATAL_ERROR
            "brelvantor_add_image(${name}): CHARSET is shift-jis or utf-8, not '${charset}'")
  endif()
  set(define_names file)
  if(DEFINED ARG_DEFINE_NAMES)
    set(define_names "${ARG_DEFINE_NAMES}")
  endif()
  if(NOT define_names MATCHES "^(file|path)$")
    message(FATAL_ERROR
            "brelvantor_add_image(${name}): DEFINE_NAMES is file or path, not '${define_names}'")
  endif()

  get_filename_component(list_file "${ARG_LIST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(image "${ARG_IMAGE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(header "${ARG_HEADER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  if(ARG_WORKING_DIRECTORY)
    get_filename_component(working_directory "${ARG_WORKING_DIRECTORY}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    get_filename_component(working_directory "${list_file}" DIRECTORY)
  endif()
  get_filename_component(header_directory "${header}" DIRECTORY)
  get_filename_component(header_name "${header}" NAME)
  get_filename_component(image_directory "${image}" DIRECTORY)

  # The packer writes the header here, under its own file name (which names
  # its include guard), and the finishing step moves it into place only when
  # its bytes differ.
  set(state "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/brelvantor_${name}.dir")
  set(fresh_header "${state}/${header_name}")
  set(packer_depfile "${state}/packer.d")
  set(build_depfile "${state}/image.d")

  # The packer runs in the current binary folder, where the build tool takes
  # the dependency file's relative paths from: Ninja through CMake, which
  # rewrites the file for it (the policy at NEW), and every other generator
  # through CMake's own reading. Every path it is given is relative to there,
  # so that the folders above the project (one named R&D, which no escape
  # writes for Ninja, or C:\Users\José, which Shift-JIS can't hold) never
  # reach its command line or its dependency file.
  #
  # Outside the build tree CMake writes each path for Ninja as an absolute
  # one, and Ninja ends a name at a '&' (R&D) or a '^', for which there is no
  # escape. Outside Windows every name reaches CMake as a link inside the
  # build tree (below); on Windows, where links need rights a user may not
  # have, such a project's file goes to Ninja unchanged instead (CMP0116 at
  # OLD, which CMake 4 warns of), its paths relative to the top of the build
  # tree, as Ninja takes them then.
  set(depfile_policy NEW)
  set(pack_directory "${CMAKE_CURRENT_BINARY_DIR}")
  if(CMAKE_HOST_WIN32 AND CMAKE_GENERATOR MATCHES "Ninja"
     AND "${list_file};${working_directory}" MATCHES "[&'*?\"<>^`|]")
    set(depfile_policy OLD)
    set(pack_directory "${CMAKE_BINARY_DIR}")
  endif()
  foreach(path list_file image fresh_header working_directory packer_depfile)
    file(RELATIVE_PATH ${path}_from_pack "${pack_directory}" "${${path}}")
  endforeach()
  # Ninja knows the image by its path from the top of the build tree.
  set(image_target "${image_from_pack}")
  if(depfile_policy STREQUAL "OLD")
    file(RELATIVE_PATH image_target "${CMAKE_BINARY_DIR}" "${image}")
    if(image_target MATCHES "^\\.\\./" OR IS_ABSOLUTE "${image_target}")
      set(image_target "${image}")
    endif()
  endif()
  set(members_argument "")
  if(NOT working_directory_from_pack STREQUAL "")
    set(members_argument "--directory=${working_directory_from_pack}")
  endif()

  get_property(packer GLOBAL PROPERTY BRELVANTOR_PACKER)
  get_property(packer_depends GLOBAL PROPERTY BRELVANTOR_PACKER_DEPENDS)
  if(packer)
    list(APPEND packer_depends "${packer}")
  else()
    if(NOT TARGET Brelvantor::brelvantor)
      message(FATAL_ERROR "brelvantor_add_image(${name}): no packer; use find_package(Brelvantor)")
    endif()
    set(packer "$<TARGET_FILE:Brelvantor::brelvantor>")
    set(packer_depends Brelvantor::brelvantor)
  endif()
  get_property(finish_script GLOBAL PROPERTY BRELVANTOR_FINISH_SCRIPT)
  # CMake reads the dependency file itself (or, for Ninja, rewrites it),
  # taking every '\' for a folder mark; outside Windows the names are handed
  # to it as symbolic links (see BrelvantorFinishImage.cmake). On Windows the
  # names are written in UTF-8 or in a code page that has no '\' inside a
  # character, where a '\' is a folder mark indeed.
  set(links "")
  if(NOT CMAKE_HOST_WIN32)
    file(RELATIVE_PATH links "${pack_directory}" "${state}/links")
  endif()
  # On Windows the dependency file's names are in the code its reader reads:
  # Ninja's, as it says itself (a Ninja built with the UTF-8 manifest entry
  # reads UTF-8, another the ANSI code page), or else CMake's, UTF-8. Asked
  # once per configure.
  set(charset_argument "")
  if(CMAKE_HOST_WIN32)
    set(depfile_charset utf-8)
    if(CMAKE_GENERATOR MATCHES "Ninja")
      get_property(depfile_charset GLOBAL PROPERTY BRELVANTOR_NINJA_CHARSET)
      if(NOT depfile_charset)
        execute_process(COMMAND "${CMAKE_MAKE_PROGRAM}" -t wincodepage
                        RESULT_VARIABLE asked OUTPUT_VARIABLE said ERROR_QUIET)
        # "Build file encoding: UTF-8" or "...: ANSI"; a Ninja before 1.11
        # has no such tool, and reads the ANSI code page.
        if(asked EQUAL 0 AND said MATCHES "encoding: UTF-8")
          set(depfile_charset utf-8)
        else()
          set(depfile_charset ansi)
        endif()
        set_property(GLOBAL PROPERTY BRELVANTOR_NINJA_CHARSET ${depfile_charset})
      endif()
    endif()
    set(charset_argument "--depfile-charset=${depfile_charset}")
  endif()
  # The Makefile generators add what each new dependency file names to what
  # the earlier ones named, and keep a member that was dropped from the list
  # and deleted as a missing file, which packs again on every build. CMake's
  # own records are CMake's: that cost is left to a fresh build folder.

  # The index is written from the header once that is in place, into the
  # state folder, and moved into place only when its bytes differ, as the
  # header is.
  set(index "")
  set(index_directory "")
  set(index_commands "")
  if(ARG_INDEX)
    get_filename_component(index "${ARG_INDEX}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(index_directory "${index}" DIRECTORY)
    get_filename_component(index_name "${index}" NAME)
    get_property(inspector GLOBAL PROPERTY BRELVANTOR_INSPECTOR)
    if(inspector)
      list(APPEND packer_depends "${inspector}")
    else()
      if(NOT TARGET Brelvantor::brelvantor-inspect)
        message(FATAL_ERROR "brelvantor_add_image(${name}): INDEX needs brelvantor-inspect")
      endif()
      set(inspector "$<TARGET_FILE:Brelvantor::brelvantor-inspect>")
      list(APPEND packer_depends Brelvantor::brelvantor-inspect)
    endif()
    set(fresh_index "${state}/index/${index_name}")
    set(index_commands
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${index_directory}" "${state}/index"
        COMMAND "${inspector}" index "${header}" "${fresh_index}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${fresh_index}" "${index}")
  endif()

  set(manifest "")
  set(manifest_argument "")
  set(manifest_commands "")
  if(ARG_MANIFEST)
    get_filename_component(manifest "${ARG_MANIFEST}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(manifest_directory "${manifest}" DIRECTORY)
    file(RELATIVE_PATH manifest_from_pack "${pack_directory}" "${manifest}")
    set(manifest_argument "--manifest=${manifest_from_pack}")
    set(manifest_commands COMMAND "${CMAKE_COMMAND}" -E make_directory "${manifest_directory}")
  endif()

  set(size_argument "")
  if(DEFINED ARG_SIZE)
    set(size_argument "${ARG_SIZE}")
  endif()
  # Whatever the caller's policies, CMake rewrites the dependency file for
  # Ninja (CMP0116's NEW behaviour), taking its relative paths from the
  # current binary folder, as the other generators do; but for the case
  # above.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 ${depfile_policy})
  add_custom_command(
    OUTPUT "${image}"
    BYPRODUCTS "${header}" ${index} ${manifest}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${image_directory}" "${header_directory}"
            "${state}"
    ${manifest_commands}
    COMMAND "${packer}" --quiet --atomic "--charset=${charset}" ${charset_argument}
            "--define-names=${define_names}" "--depfile=${packer_depfile_from_pack}"
            ${members_argument} ${manifest_argument} --
            "${list_file_from_pack}" "${image_from_pack}" "${fresh_header_from_pack}"
            ${size_argument}
    COMMAND "${CMAKE_COMMAND}" "-DFRESH_HEADER=${fresh_header}" "-DHEADER=${header}"
            "-DPACKER_DEPFILE=${packer_depfile}" "-DBUILD_DEPFILE=${build_depfile}"
            "-DTARGET=${image_target}" "-DLINKS=${links}" "-DBASE=${pack_directory}"
            -P "${finish_script}"
    ${index_commands}
    WORKING_DIRECTORY "${pack_directory}"
    DEPENDS "${list_file}" ${packer_depends} "${finish_script}"
    DEPFILE "${build_depfile}"
    COMMENT "Packing ${ARG_LIST} into ${ARG_IMAGE}"
    VERBATIM)
  cmake_policy(POP)

  set(all "")
  if(ARG_ALL)
    set(all ALL)
  endif()
  add_custom_target(${name}_files ${all} DEPENDS "${image}")
  add_library(${name} INTERFACE)
  # A system include: the header is generated, and its // comments are not
  # C89, which compilers forgive only in system headers.
  target_include_directories(${name} SYSTEM INTERFACE "${header_directory}" ${index_directory})
  add_dependencies(${name} ${name}_files)
  set_target_properties(${name} PROPERTIES BRELVANTOR_IMAGE "${image}" BRELVANTOR_HEADER "${header}"
                                           BRELVANTOR_INDEX "${index}"
                                           BRELVANTOR_MANIFEST "${manifest}")
endfunction()
