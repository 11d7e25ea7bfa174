# Cross build for Windows x86_64 with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix: the posix
# thread model gives std::thread and std::mutex). Executables are linked statically, so they
# import only Windows system DLLs. Tests run under wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Only the mingw sysroot is searched for libraries and headers; the build machine's own
# /usr/include must never reach the cross compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(_vertek_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_vertek_root}/scripts/wine-run CACHE FILEPATH
      "Runs Windows programs (tests, test discovery) under wine")
endif()
