# brelvantor_add_image(<name> LIST <listfile> IMAGE <image> HEADER <header>
#                      [SIZE <bytes>] [WORKING_DIRECTORY <dir>])
#
# Packs the members named in <listfile> into <image> and writes <header>
# beside it, and adds an INTERFACE library <name>: a target that links it is
# built after the image and header and can #include the header by its file
# name. The image and header are made again whenever the list or any member
# changes.
#
# A relative LIST is taken from the current source folder, a relative IMAGE
# and HEADER from the current binary folder. The packer runs in
# WORKING_DIRECTORY (relative to the current source folder), by default the
# list's own folder, so that a list of names relative to itself works.
#
# The packer is Brelvantor::brelvantor, or the program named by the global
# property BRELVANTOR_PACKER (what a cross build of the source tree sets up:
# a packer built for the machine that runs the build).
include_guard(GLOBAL)

# The member names of a list, read by the list's own rules: tabs, line feeds
# and blanks separate names, CR LF is a line feed, a Ctrl-Z ends the list and
# a name is at most 2048 bytes. Names are bytes and are not converted.
function(_brelvantor_list_members list_file out_var)
  file(READ "${list_file}" content)
  string(ASCII 26 ctrl_z)
  string(ASCII 13 carriage_return)
  string(FIND "${content}" "${ctrl_z}" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${content}" 0 ${end} content)
  endif()
  string(REPLACE "${carriage_return}\n" "\n" content "${content}")
  # CMake lists take '\', '[' and ']' as escapes and brackets: stand such
  # bytes in for control bytes that no list holds, and put them back in each
  # name. (A ';' would split a name in two; such names are not followed.)
  string(ASCII 1 stand_in_backslash)
  string(ASCII 3 stand_in_open)
  string(ASCII 4 stand_in_close)
  string(REPLACE "\\" "${stand_in_backslash}" content "${content}")
  string(REPLACE "[" "${stand_in_open}" content "${content}")
  string(REPLACE "]" "${stand_in_close}" content "${content}")
  string(REGEX MATCHALL "[^ \t\n]+" words "${content}")
  set(names "")
  foreach(word IN LISTS words)
    # A name reaching 2048 bytes ends there; the rest starts the next one.
    string(LENGTH "${word}" length)
    set(start 0)
    while(start LESS length)
      string(SUBSTRING "${word}" ${start} 2048 name)
      math(EXPR start "${start} + 2048")
      string(REPLACE "${stand_in_backslash}" "\\" name "${name}")
      string(REPLACE "${stand_in_open}" "[" name "${name}")
      string(REPLACE "${stand_in_close}" "]" name "${name}")
      list(APPEND names "${name}")
    endwhile()
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

function(brelvantor_add_image name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LIST;IMAGE;HEADER;SIZE;WORKING_DIRECTORY" "")
  foreach(required LIST IMAGE HEADER)
    if(NOT ARG_${required})
      message(FATAL_ERROR "brelvantor_add_image(${name}): ${required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "brelvantor_add_image(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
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
  get_filename_component(image_directory "${image}" DIRECTORY)
  if(NOT EXISTS "${list_file}")
    message(FATAL_ERROR "brelvantor_add_image(${name}): no list file ${list_file}")
  endif()

  # Editing the list names other members: configure again to depend on them.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  _brelvantor_list_members("${list_file}" members)
  set(member_files "")
  foreach(member IN LISTS members)
    if(CMAKE_HOST_WIN32)
      string(REPLACE "\\" "/" member "${member}")
    endif()
    get_filename_component(member "${member}" ABSOLUTE BASE_DIR "${working_directory}")
    list(APPEND member_files "${member}")
  endforeach()

  get_property(packer GLOBAL PROPERTY BRELVANTOR_PACKER)
  get_property(packer_depends GLOBAL PROPERTY BRELVANTOR_PACKER_DEPENDS)
  if(NOT packer)
    if(NOT TARGET Brelvantor::brelvantor)
      message(FATAL_ERROR "brelvantor_add_image(${name}): no packer; use find_package(Brelvantor)")
    endif()
    set(packer "$<TARGET_FILE:Brelvantor::brelvantor>")
    set(packer_depends Brelvantor::brelvantor)
  endif()

  set(size_argument "")
  if(DEFINED ARG_SIZE)
    set(size_argument "${ARG_SIZE}")
  endif()
  add_custom_command(
    OUTPUT "${image}" "${header}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${image_directory}" "${header_directory}"
    COMMAND "${packer}" "${list_file}" "${image}" "${header}" ${size_argument}
    WORKING_DIRECTORY "${working_directory}"
    DEPENDS "${list_file}" ${member_files} ${packer_depends}
    COMMENT "Packing ${ARG_LIST} into ${ARG_IMAGE}"
    VERBATIM)
  add_custom_target(${name}_files DEPENDS "${image}" "${header}")
  add_library(${name} INTERFACE)
  # A system include: the header is generated, and its // comments are not
  # C89, which compilers forgive only in system headers.
  target_include_directories(${name} SYSTEM INTERFACE "${header_directory}")
  add_dependencies(${name} ${name}_files)
  set_target_properties(${name} PROPERTIES BRELVANTOR_IMAGE "${image}" BRELVANTOR_HEADER "${header}")
endfunction()
