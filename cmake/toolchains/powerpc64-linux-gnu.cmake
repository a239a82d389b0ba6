# 64-bit big-endian PowerPC: g++-powerpc64-linux-gnu, run under qemu-ppc64
# with the cross C library. Debian has no ncurses for it: give the
# pkg-config directory of one built for it (-DZOLT_PKG_CONFIG_LIBDIR=...).
set(ZOLT_TRIPLET powerpc64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64)
set(ZOLT_EMULATOR qemu-ppc64 -L /usr/powerpc64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
