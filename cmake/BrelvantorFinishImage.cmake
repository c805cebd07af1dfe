# The step after a packing run, run by brelvantor_add_image's command:
#   cmake -DFRESH_HEADER=... -DHEADER=... -DPACKER_DEPFILE=... -DBUILD_DEPFILE=...
#         -DTARGET=... [-DLINKS=... -DBASE=...] [-DRECORD=...]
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

# Every generator but Ninja (whose file goes to it unchanged) has CMake read
# the file, and CMake takes every '\' for a folder mark: a Shift-JIS name
# whose second byte is 0x5C would name a file that does not exist, and the
# image would be packed on every build. Such a file is named by a symbolic
# link instead, which the build tool follows to the file itself (or finds
# dangling once the file is gone, and runs the packer, which says so).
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
  file(REMOVE_RECURSE "${LINKS}")
  # The rule-less targets, one per blank-line-separated line, name each
  # prerequisite once. Names holding list marks are left to CMake.
  string(REGEX MATCHALL "\n[^\n;]*\\\\[^\n;]*:\n" backslashed "${prerequisites}")
  set(index 0)
  foreach(line IN LISTS backslashed)
    string(REGEX REPLACE "^\n(.*):\n$" "\\1" escaped "${line}")
    if(escaped MATCHES "[][]")
      continue()
    endif()
    _brelvantor_unescape("${escaped}" path)
    # A link's relative target would be taken from the link's own folder.
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${BASE}/${path}")
    endif()
    math(EXPR index "${index} + 1")
    set(link "${LINKS}/${index}")
    file(MAKE_DIRECTORY "${LINKS}")
    file(CREATE_LINK "${path}" "${link}" SYMBOLIC)
    string(REPLACE " " "\\ " link "${link}")
    string(REPLACE "  ${escaped} \\\n" "  ${link} \\\n" prerequisites "${prerequisites}")
    string(REPLACE "  ${escaped}\n" "  ${link}\n" prerequisites "${prerequisites}")
    string(REPLACE "\n${escaped}:\n" "\n${link}:\n" prerequisites "${prerequisites}")
  endforeach()
endif()
string(REPLACE "$" "$$" target "${TARGET}")
string(REPLACE "#" "\\#" target "${target}")
string(REPLACE " " "\\ " target "${target}")
file(WRITE "${BUILD_DEPFILE}" "${target}: \\${prerequisites}")
if(RECORD)
  file(REMOVE "${RECORD}")
endif()
