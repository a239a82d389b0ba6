# 32-bit big-endian PowerPC: g++-powerpc-linux-gnu, run under qemu-ppc with
# the cross C library. Debian has no ncurses for it: give the pkg-config
# directory of one built for it (-DZOLT_PKG_CONFIG_LIBDIR=...).
set(ZOLT_TRIPLET powerpc-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc)
set(ZOLT_EMULATOR qemu-ppc -L /usr/powerpc-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
