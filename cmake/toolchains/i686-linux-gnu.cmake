# 32-bit x86: g++-i686-linux-gnu and the multiarch i386 libraries
# (libncurses-dev:i386). Its programs run on x86-64 as they are.
set(ZOLT_TRIPLET i686-linux-gnu)
set(ZOLT_MULTIARCH i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
