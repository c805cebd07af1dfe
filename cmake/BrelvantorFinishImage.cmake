# The step after a packing run, run by brelvantor_add_image's command:
#   cmake -DFRESH_HEADER=... -DHEADER=... -DPACKER_DEPFILE=... -DBUILD_DEPFILE=...
#         -DTARGET=... [-DLINKS=... -DBASE=...]
#         -P BrelvantorFinishImage.cmake
# in the folder the packer ran in, BASE, from which the dependency file's
# relative paths and LINKS are taken.
# Puts the freshly written header in place only if its bytes changed, so that
# the sources that include it are compiled again only then, and hands the
# packer's dependency file on to the build tool under the name the build tool
# knows the image by.
cmake_minimum_required(VERSION 3.21)

file(COPY_FILE "${FRESH_HEADER}" "${HEADER}" ONLY_IF_DIFFERENT)

# The packer's first line names its targets, the image and the header as it
# was given them; every line after it is kept byte for byte.
file(READ "${PACKER_DEPFILE}" content)
string(FIND "${content}" "\n" first_line_end)
if(first_line_end EQUAL -1)
  message(FATAL_ERROR "${PACKER_DEPFILE}: no dependency rule")
endif()
string(SUBSTRING "${content}" ${first_line_end} -1 prerequisites)

# CMake reads the file for every generator (for Ninja it rewrites it, each
# path made absolute or relative to the top of the build tree), and three
# things go wrong there outside Windows. CMake takes every '\' for a folder
# mark: a Shift-JIS name whose second byte is 0x5C would name a file that
# does not exist. A path outside the build tree comes out absolute, with the
# folders above the project, which Ninja may not read (R&D). And the
# Makefile generators keep every file an earlier dependency file named: a
# member dropped from the list and deleted would stay a missing file,
# packed for on every build. So each name is
# handed to CMake as a symbolic link in LINKS, named after the path it leads
# to, which the build tool follows to the file itself (or finds dangling
# once a listed file is gone, and runs the packer, which says so). A link
# whose file the run no longer read is turned to this script, a file that
# is there and older than the image, so that it asks for nothing.
# A name as the packer escaped it, back to its bytes: "$$" is "$", k
# backslashes before '#' or ':' stand for k - 1, 2N + 1 before a blank for N,
# and any others for themselves.
function(_brelvantor_unescape escaped out_var)
  set(path "")
  set(run 0)
  string(LENGTH "${escaped}" length)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${escaped}" ${i} 1 c)
    math(EXPR i "${i} + 1")
    if(c STREQUAL "\\")
      math(EXPR run "${run} + 1")
      continue()
    endif()
    if(c STREQUAL " ")
      math(EXPR run "${run} / 2")
    elseif(c MATCHES "^[#:]$" AND run GREATER 0)
      math(EXPR run "${run} - 1")
    elseif(c STREQUAL "$")
      string(SUBSTRING "${escaped}" ${i} 1 next)
      if(next STREQUAL "$")
        math(EXPR i "${i} + 1")
      endif()
    endif()
    if(run GREATER 0)
      string(REPEAT "\\" ${run} backslashes)
      string(APPEND path "${backslashes}")
    endif()
    string(APPEND path "${c}")
    set(run 0)
  endwhile()
  if(run GREATER 0)
    string(REPEAT "\\" ${run} backslashes)
    string(APPEND path "${backslashes}")
  endif()
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

if(LINKS)
  file(MAKE_DIRECTORY "${LINKS}")
  file(GLOB earlier_links LIST_DIRECTORIES false "${LINKS}/*")
  # The rule-less targets, one per blank-line-separated line, name each
  # prerequisite once, in the rule's order: the file is written again from
  # them, each by its link. Names holding list marks are left to CMake.
  string(REGEX MATCHALL "\n[^\n;]*:\n" alone "${prerequisites}")
  set(current_keys "")
  set(rule "")
  set(rule_less "")
  foreach(line IN LISTS alone)
    string(REGEX REPLACE "^\n(.*):\n$" "\\1" spelled "${line}")
    if(NOT spelled MATCHES "[][]")
      _brelvantor_unescape("${spelled}" path)
      # A link's relative target would be taken from the link's own folder.
      if(NOT IS_ABSOLUTE "${path}")
        set(path "${BASE}/${path}")
      endif()
      string(SHA1 key "${path}")
      set(link "${LINKS}/${key}")
      file(CREATE_LINK "${path}" "${link}" SYMBOLIC)
      list(APPEND current_keys "${key}")
      string(REPLACE " " "\\ " spelled "${link}")
    endif()
    if(rule STREQUAL "")
      string(APPEND rule "\n  ${spelled}")
    else()
      string(APPEND rule " \\\n  ${spelled}")
    endif()
    string(APPEND rule_less "\n${spelled}:\n")
  endforeach()
  set(prerequisites "${rule}\n${rule_less}")
  foreach(link IN LISTS earlier_links)
    get_filename_component(key "${link}" NAME)
    if(NOT key IN_LIST current_keys)
      file(CREATE_LINK "${CMAKE_CURRENT_LIST_FILE}" "${link}" SYMBOLIC)
    endif()
  endforeach()
endif()
string(REPLACE "$" "$$" target "${TARGET}")
string(REPLACE "#" "\\#" target "${target}")
string(REPLACE " " "\\ " target "${target}")
file(WRITE "${BUILD_DEPFILE}" "${target}: \\${prerequisites}")
