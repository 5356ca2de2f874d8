# GoogleTest: the system's, or, when cross-compiling, built with the same
# toolchain from the sources Debian's googletest package installs.
if(CMAKE_CROSSCOMPILING)
  set(ASC_GOOGLETEST_SOURCE /usr/src/googletest
      CACHE PATH "GoogleTest sources to build with the cross toolchain")
  if(NOT EXISTS ${ASC_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${ASC_GOOGLETEST_SOURCE}: "
                        "install the googletest package")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${ASC_GOOGLETEST_SOURCE}
                   ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
