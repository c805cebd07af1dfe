# The step after a packing run, run by brelvantor_add_image's command:
#   cmake -DFRESH_HEADER=... -DHEADER=... -DPACKER_DEPFILE=... -DBUILD_DEPFILE=...
#         -DTARGET=... -P BrelvantorFinishImage.cmake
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
string(REPLACE "$" "$$" target "${TARGET}")
string(REPLACE "#" "\\#" target "${target}")
string(REPLACE " " "\\ " target "${target}")
file(WRITE "${BUILD_DEPFILE}" "${target}: \\${prerequisites}")
