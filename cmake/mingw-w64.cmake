# Cross-builds the Windows client on Debian with mingw-w64 (the posix thread
# flavour, g++-mingw-w64-x86-64-posix). The C and C++ runtimes and the thread
# library are linked in, so client.exe needs no DLL beside it; test programs
# run under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GWA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GWA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GWA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${GWA_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GWA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
