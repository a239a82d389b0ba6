# Shared part of the cross toolchains: Debian's <triplet>-g++, the target's
# libraries found through its own pkg-config directory, and the user-mode
# emulator that runs the target's programs (tests included) on this machine.
# The including file sets ZOLT_TRIPLET, CMAKE_SYSTEM_PROCESSOR, and
# ZOLT_MULTIARCH where Debian ships the target's libraries as multiarch
# packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZOLT_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZOLT_TRIPLET}-g++)

# Programs are the build machine's; libraries, headers and packages are the
# target's, never the build machine's (whose curses header differs).
set(CMAKE_FIND_ROOT_PATH /usr/${ZOLT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Without a multiarch directory the caller names the one of the libraries it
# built for the target (-DZOLT_PKG_CONFIG_LIBDIR=...).
if(ZOLT_MULTIARCH)
  set(ZOLT_PKG_CONFIG_LIBDIR "/usr/lib/${ZOLT_MULTIARCH}/pkgconfig:/usr/share/pkgconfig"
      CACHE STRING "pkg-config directories of the target's libraries")
endif()

if(ZOLT_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZOLT_EMULATOR})
endif()
