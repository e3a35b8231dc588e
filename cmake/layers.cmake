# corvane_layer(NAME FOLDERS <folder>... [EXCLUDE <regex>] [SOURCES_OF <folder> ONLY <regex>]
#               [PUBLIC <dep>...] [PRIVATE <dep>...])
#
# Builds the static library NAME from every .cpp/.c under src/<folder> (recursively),
# minus the files matching EXCLUDE; SOURCES_OF takes only the files of a folder that
# match ONLY and exposes no headers (they belong to the library that exposes the folder).
# The library's headers are reached as "<folder>/file.h" through build/include/NAME,
# which links to src/<folder> only: whoever links NAME sees those folders and nothing
# else. A folder without sources yet gives an interface library, so that a layer's
# first file needs no CMake change: drop it into src/<folder> and reconfigure.
function(corvane_include_tree target scope)
  set(tree ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${tree}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CORVANE_SOURCE_DIR}/src/${folder} ${tree}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${tree})
endfunction()

function(corvane_layer name)
  cmake_parse_arguments(L "" "EXCLUDE;SOURCES_OF;ONLY" "FOLDERS;PUBLIC;PRIVATE" ${ARGN})
  set(sources "")
  foreach(folder ${L_FOLDERS} ${L_SOURCES_OF})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CORVANE_SOURCE_DIR}/src/${folder}/*.cpp ${CORVANE_SOURCE_DIR}/src/${folder}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  if(L_ONLY)
    list(FILTER sources INCLUDE REGEX "${L_ONLY}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    if(L_FOLDERS)
      corvane_include_tree(${name} PUBLIC ${L_FOLDERS})
    endif()
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    if(L_FOLDERS)
      corvane_include_tree(${name} INTERFACE ${L_FOLDERS})
    endif()
    target_link_libraries(${name} INTERFACE ${L_PUBLIC})
  endif()
endfunction()
