# corvane_player_program(NAME [EXPORT <export.inc>] [WINDOW_ONLY] [EXCLUDE_FROM_ALL]): the
# stand-alone player, its main and the glue that includes an export's export.inc (without
# one, a player without scripts that plays a test.exp given to it). WINDOW_ONLY leaves the
# headless frames out (the size-optimised player). The generated code is the author's
# script text: it is compiled without warnings (unused and unset locals are normal there).
function(corvane_player_program name)
  cmake_parse_arguments(P "WINDOW_ONLY;EXCLUDE_FROM_ALL" "EXPORT" "" ${ARGN})
  set(glue ${CORVANE_SOURCE_DIR}/src/player/export_glue.cpp)
  set(exclude "")
  if(P_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${exclude} ${CORVANE_SOURCE_DIR}/src/player/player_main.cpp ${glue})
  target_link_libraries(${name} PRIVATE corvane_player)
  if(P_WINDOW_ONLY)
    target_compile_definitions(${name} PRIVATE CORVANE_PLAYER_WINDOW_ONLY)
  endif()
  if(P_EXPORT)
    get_filename_component(export_inc ${P_EXPORT} ABSOLUTE)
    if(NOT EXISTS ${export_inc})
      message(FATAL_ERROR "CORVANE_EXPORT: no file ${export_inc}")
    endif()
    set_source_files_properties(${glue} TARGET_DIRECTORY ${name} PROPERTIES
      COMPILE_OPTIONS "-w;-Wno-error"
      COMPILE_DEFINITIONS "CORVANE_EXPORT_INC=\"${export_inc}\""
      OBJECT_DEPENDS ${export_inc})
  endif()
endfunction()
