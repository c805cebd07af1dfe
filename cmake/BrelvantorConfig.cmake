# find_package(Brelvantor): the imported program Brelvantor::brelvantor and
# the function brelvantor_add_image().
include("${CMAKE_CURRENT_LIST_DIR}/BrelvantorTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BrelvantorFunctions.cmake")
