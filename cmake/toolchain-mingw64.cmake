# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64, mingw-w64):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
# The POSIX thread model of the compiler is used, because the library's process-wide lock
# and the tests need std::mutex and std::thread; its winpthread runtime is linked
# statically, like libgcc and libstdc++, so velmora.dll and the test programs depend on
# system DLLs only. Test programs run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORA_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(VELMORA_MINGW_CXX NAMES ${VELMORA_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(VELMORA_MINGW_CC NAMES ${VELMORA_MINGW_TRIPLET}-gcc-posix REQUIRED)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW_CXX})
set(CMAKE_C_COMPILER ${VELMORA_MINGW_CC})
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${VELMORA_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages (JSON, CLI11) are found where the host has them.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Windows Vista and later (CancelIoEx, inet_pton).
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(VELMORA_WINE NAMES wine64 wine)
if(VELMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_WINE})
endif()
