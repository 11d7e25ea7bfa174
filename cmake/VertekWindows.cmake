# Third-party pieces of the Windows cross build (see cmake/mingw-w64-x86_64.cmake). zlib and
# libgcrypt come from Debian's mingw packages; fmt, CLI11 and nlohmann-json are used
# header-only, their headers copied out of the build machine's include folder so that folder
# never reaches the cross compiler's include path.

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
find_library(GCRYPT_LIBRARY NAMES libgcrypt.a gcrypt REQUIRED)
find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a gpg-error REQUIRED)
add_library(vertek_gcrypt INTERFACE)
target_include_directories(vertek_gcrypt SYSTEM INTERFACE ${GCRYPT_INCLUDE_DIR})
target_link_libraries(vertek_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY} ws2_32)
add_library(vertek::gcrypt ALIAS vertek_gcrypt)

set(VERTEK_HOST_INCLUDE /usr/include CACHE PATH
    "Where the build machine keeps the fmt, CLI and nlohmann header folders")
set(_third_party ${CMAKE_BINARY_DIR}/third-party/include)
foreach(_dir fmt CLI nlohmann)
  if(NOT EXISTS ${VERTEK_HOST_INCLUDE}/${_dir})
    message(FATAL_ERROR "${VERTEK_HOST_INCLUDE}/${_dir} is missing (scripts/install-deps)")
  endif()
  file(COPY ${VERTEK_HOST_INCLUDE}/${_dir} DESTINATION ${_third_party})
endforeach()

add_library(vertek_fmt INTERFACE)
target_include_directories(vertek_fmt SYSTEM INTERFACE ${_third_party})
target_compile_definitions(vertek_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS vertek_fmt)

add_library(vertek_cli11 INTERFACE)
target_include_directories(vertek_cli11 SYSTEM INTERFACE ${_third_party})
add_library(CLI11::CLI11 ALIAS vertek_cli11)

add_library(vertek_json INTERFACE)
target_include_directories(vertek_json SYSTEM INTERFACE ${_third_party})
add_library(nlohmann_json::nlohmann_json ALIAS vertek_json)

# GoogleTest built from Debian's sources with the cross compiler.
macro(vertek_windows_gtest)
  set(VERTEK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VERTEK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own warnings are not ours.
  foreach(_t gtest gtest_main gmock gmock_main)
    target_compile_options(${_t} PRIVATE -w)
  endforeach()
  foreach(_t gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_t})
      add_library(GTest::${_t} ALIAS ${_t})
    endif()
  endforeach()
endmacro()

# GCC 12's -Wrestrict misfires inside libstdc++'s string code on this target (GCC bug 105329).
add_compile_options(-Wno-restrict)
