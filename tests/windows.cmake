# Tests of the Windows build, run under wine (included by CMakeLists.txt when
# cross-compiling).

# The end-to-end tests run the Windows programs under wine. They are built
# for the build machine from these same sources, and find the programs
# through scripts that run them under the emulator.
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "the Windows build's tests need CMake 3.20 or later")
endif()
include(ExternalProject)
ExternalProject_Add(host_e2e_test
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/host
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target e2e_test
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
set(runners)
foreach(program syk2asc dif2asc)
  set(runner ${CMAKE_CURRENT_BINARY_DIR}/under-emulator/${program})
  file(GENERATE OUTPUT ${runner}
    CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:${program}> \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND runners ${runner})
endforeach()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/under-emulator/run
  CONTENT "#!/bin/sh\nexec ${emulator} \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME e2e_test COMMAND ${CMAKE_BINARY_DIR}/host/tests/e2e_test)
list(GET runners 0 syk2asc_runner)
list(GET runners 1 dif2asc_runner)
set_tests_properties(e2e_test PROPERTIES ENVIRONMENT
  "ASC_E2E_SYK2ASC=${syk2asc_runner};ASC_E2E_DIF2ASC=${dif2asc_runner};ASC_E2E_WINDOWS=1")

# The Windows programs turn every example and fuzz seed into the same bytes
# as the programs built for the build machine.
add_test(NAME same_outputs_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/same_outputs_test.sh
          ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/host/programs
          ${CMAKE_CURRENT_BINARY_DIR}/under-emulator)

# A table another program holds open is waited for, then replaced or kept.
add_executable(hold_open hold_open.cc)
add_test(NAME table_in_use_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/table_in_use_test.sh
          ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/under-emulator
          $<TARGET_FILE:hold_open>)

# The attributes a user sees on a table written or replaced.
add_executable(file_attributes file_attributes.cc)
add_test(NAME table_attributes_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/table_attributes_test.sh
          ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/under-emulator
          $<TARGET_FILE:file_attributes>)

# README.txt's batch file converts a folder and names each file that fails.
add_test(NAME readme_batch_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/readme_batch_test.sh
          ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/under-emulator
          $<TARGET_FILE:syk2asc>)
