# The layers the stand-alone player stands on, and how some of their files are compiled.
# The main build declares them here; the player kit declares them again from the sources
# when it builds a player with its own compiler settings (the size-optimised player).
corvane_layer(corvane_platform_ia32 FOLDERS platform/ia32)
corvane_layer(corvane_platform_base FOLDERS platform/base)
corvane_layer(corvane_platform_file FOLDERS platform/file PUBLIC corvane_platform_base)
corvane_layer(corvane_platform_shell FOLDERS platform/shell)
corvane_layer(corvane_platform_gfx FOLDERS platform/gfx EXCLUDE "/gl_[^/]*$" PRIVATE corvane_platform_base)
corvane_layer(corvane_platform_gl SOURCES_OF platform/gfx ONLY "/gl_[^/]*$"
  PUBLIC corvane_platform_gfx
  PRIVATE ${CMAKE_DL_LIBS})
corvane_layer(corvane_platform_font FOLDERS platform/font
  PUBLIC PkgConfig::FREETYPE
  PRIVATE PkgConfig::FONTCONFIG)
corvane_layer(corvane_platform_audio FOLDERS platform/audio PRIVATE PkgConfig::SDL2 Threads::Threads)
corvane_layer(corvane_platform_window FOLDERS platform/window PRIVATE PkgConfig::SDL2)
corvane_layer(corvane_platform_thread FOLDERS platform/thread PUBLIC Threads::Threads)
corvane_layer(corvane_document FOLDERS document PUBLIC corvane_platform_file)
corvane_layer(corvane_script FOLDERS script PUBLIC corvane_document corvane_platform_ia32)
corvane_layer(corvane_operators FOLDERS operators
  PUBLIC corvane_script corvane_platform_gfx corvane_platform_font
  PRIVATE corvane_platform_thread PkgConfig::PNG Threads::Threads)
corvane_layer(corvane_music FOLDERS music EXCLUDE "/music/builtin_song\\.cpp$"
  PUBLIC corvane_platform_audio corvane_platform_file corvane_platform_thread
  PRIVATE Threads::Threads)
# The built-in song's bytes, generated at build time from its score by a generator that
# reads the score through corvane_music (tools/), and the choice of the song that plays.
corvane_layer(corvane_builtin_song SOURCES_OF music ONLY "/music/builtin_song\\.cpp$"
  PUBLIC corvane_music)
corvane_layer(corvane_export FOLDERS export EXCLUDE "/export/unpack_[^/]*\\.c$"
  PUBLIC corvane_operators corvane_builtin_song
  PRIVATE PkgConfig::LZMA)
corvane_layer(corvane_player FOLDERS player EXCLUDE "/player/(player_main|export_glue)\\.cpp$"
  PUBLIC corvane_export corvane_platform_gl corvane_platform_window corvane_platform_shell)

# The synthesizer sums exactly as written (no fused multiply-add): renders stay reproducible.
file(GLOB MUSIC_SOURCES CONFIGURE_DEPENDS ${CORVANE_SOURCE_DIR}/src/music/*.cpp)
set_source_files_properties(${MUSIC_SOURCES} PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
# The score reader reports a fault by exception, and the background render of an edited
# song catches a failure to allocate or to start its thread: they keep exceptions where
# the player is built without (the player reaches neither).
set_property(SOURCE ${CORVANE_SOURCE_DIR}/src/music/score_reader.cpp ${CORVANE_SOURCE_DIR}/src/music/song_rerender.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fexceptions)

# The stubs between host and translated code are assembly only: an LTO object would not
# list their symbols, so the linker would not take them from the library.
set_source_files_properties(${CORVANE_SOURCE_DIR}/src/platform/ia32/native_stubs.cpp PROPERTIES COMPILE_OPTIONS -fno-lto)

# Kernels for newer instruction sets are compiled for them alone and chosen at run time.
set_source_files_properties(${CORVANE_SOURCE_DIR}/src/operators/texture/pixel_kernels_avx2.cpp
  PROPERTIES COMPILE_OPTIONS -mavx2)
# Normals give the same bits on every instruction set: no fused multiply-add.
set_source_files_properties(${CORVANE_SOURCE_DIR}/src/operators/mesh/mesh_normals_avx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
set_source_files_properties(${CORVANE_SOURCE_DIR}/src/operators/mesh/mesh_normals_sse2.cpp
  ${CORVANE_SOURCE_DIR}/src/operators/mesh/mesh_normals_scalar.cpp ${CORVANE_SOURCE_DIR}/src/operators/mesh/mesh_normals.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
set_source_files_properties(${CORVANE_SOURCE_DIR}/src/operators/texture/pixel_kernels_avx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512bw;-mavx512vbmi")
# The reference kernels stay scalar, so that the benchmarks compare vector code with
# plain code rather than with what the compiler vectorised itself.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(SCALAR_ONLY -fno-vectorize -fno-slp-vectorize)
else()
  set(SCALAR_ONLY -fno-tree-vectorize)
endif()
set_source_files_properties(${CORVANE_SOURCE_DIR}/src/operators/texture/pixel_kernels_scalar.cpp
  PROPERTIES COMPILE_OPTIONS "${SCALAR_ONLY}")
