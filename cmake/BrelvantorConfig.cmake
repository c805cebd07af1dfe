# find_package(Brelvantor): the imported program Brelvantor::brelvantor and
# the function brelvantor_add_image(), which needs CMake 3.21 (DEPFILE with
# every generator).
if(CMAKE_VERSION VERSION_LESS 3.21)
  set(Brelvantor_FOUND FALSE)
  set(Brelvantor_NOT_FOUND_MESSAGE "Brelvantor needs CMake 3.21 or later, not ${CMAKE_VERSION}")
  return()
endif()
include("${CMAKE_CURRENT_LIST_DIR}/BrelvantorTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BrelvantorFunctions.cmake")
