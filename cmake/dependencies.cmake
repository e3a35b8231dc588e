# The system libraries every layer builds against (Debian packages; scripts/setup.sh
# installs them). Shared with the player kit, which links the same libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
find_package(Threads REQUIRED)
