# Compiler and linker settings for programs that must be small: the size-optimised player
# and the start-up of a packed executable. Code optimised for size even where that costs
# speed (-Oz: the showcase reached its first frame no later than with -Os), each function and
# datum in its own section so that the linker keeps only what is reached, no unwind
# tables beyond those exceptions need, no stack protector, a fixed load address, no build
# id, no padding between code and headers; the result is stripped.
set(CORVANE_SMALL_COMPILE_OPTIONS -Oz -ffunction-sections -fdata-sections
  -fno-asynchronous-unwind-tables -fno-stack-protector -fno-pie -fno-ident)
set(CORVANE_SMALL_LINK_OPTIONS -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,norelro
  -Wl,-z,noseparate-code -Wl,--hash-style=gnu -Wl,--as-needed -Wl,-O1 -s)
# The start-up of a packed executable stands on nothing: no C library, no start files, an
# entry point of its own; the compiler is told so, and not to turn its loops into calls
# to the C library's memset or memcpy. With GCC its few files are optimised as one at link
# time (some 180 bytes fewer), so the link gets the compiler's settings too.
set(CORVANE_STARTUP_COMPILE_OPTIONS -ffreestanding $<$<C_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>
  $<$<C_COMPILER_ID:GNU>:-flto>)
set(CORVANE_STARTUP_LINK_OPTIONS -nostdlib -static -Wl,-z,noexecstack ${CORVANE_SMALL_COMPILE_OPTIONS}
  ${CORVANE_STARTUP_COMPILE_OPTIONS})
# The player adds link-time optimisation of the whole program as one unit (one partition
# inlines and folds across what several would keep apart) with points-to analysis, no run-time type information and no exceptions
# (where the normal build catches a failure to start a thread or to allocate, it ends),
# one set of kernels, the smallest, where the program chooses among several at run time; of
# the operator types it holds only those its export uses, without their editor texts
# (CORVANE_PLAYER_TYPES), and it leaves out what only the tests read (CORVANE_SMALL_PLAYER:
# the graphics device's call recording).
set(CORVANE_SMALL_PLAYER_COMPILE_OPTIONS ${CORVANE_SMALL_COMPILE_OPTIONS} -flto
  -fipa-pta $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti> $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> -DCORVANE_ONE_KERNEL_SET
  -DCORVANE_PLAYER_TYPES -DCORVANE_SMALL_PLAYER)
# The code is generated at link time: the link gets the compiler's settings too.
set(CORVANE_SMALL_PLAYER_LINK_OPTIONS ${CORVANE_SMALL_LINK_OPTIONS} ${CORVANE_SMALL_COMPILE_OPTIONS} -flto
  -flto-partition=one -fipa-pta -fno-rtti -fno-exceptions)

# The small player's settings for every target declared after this in the directory;
# libraries of LTO objects are archived with the compiler's archiver, which indexes them.
macro(corvane_small_player_settings)
  add_compile_options(${CORVANE_SMALL_PLAYER_COMPILE_OPTIONS})
  add_link_options(${CORVANE_SMALL_PLAYER_LINK_OPTIONS})
  if(CMAKE_CXX_COMPILER_AR AND CMAKE_CXX_COMPILER_RANLIB)
    set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
    set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
  endif()
endmacro()
