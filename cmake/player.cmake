# corvane_player_program(NAME [EXPORT_INC]): the stand-alone player, its main and the glue
# that includes an export's export.inc (without one, a player without scripts that plays
# a test.exp given to it). The generated code is the author's script text: it is
# compiled without warnings (unused and unset locals are normal there).
function(corvane_player_program name)
  set(glue ${CORVANE_SOURCE_DIR}/src/player/export_glue.cpp)
  add_executable(${name} ${CORVANE_SOURCE_DIR}/src/player/player_main.cpp ${glue})
  target_link_libraries(${name} PRIVATE corvane_player)
  if(ARGV1)
    get_filename_component(export_inc ${ARGV1} ABSOLUTE)
    if(NOT EXISTS ${export_inc})
      message(FATAL_ERROR "CORVANE_EXPORT: no file ${export_inc}")
    endif()
    set_source_files_properties(${glue} TARGET_DIRECTORY ${name} PROPERTIES
      COMPILE_OPTIONS "-w;-Wno-error"
      COMPILE_DEFINITIONS "CORVANE_EXPORT_INC=\"${export_inc}\""
      OBJECT_DEPENDS ${export_inc})
  endif()
endfunction()
