# 64-bit little-endian PowerPC: g++-powerpc64le-linux-gnu and the multiarch
# ppc64el libraries (libncurses-dev:ppc64el), run under qemu-ppc64le. The
# emulator gets no -L: the multiarch C library is already where the program
# looks, and a second one under a prefix would be mixed with it.
set(ZOLT_TRIPLET powerpc64le-linux-gnu)
set(ZOLT_MULTIARCH powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(ZOLT_EMULATOR qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
