# carstyler_add_test(name SOURCES ... LIBS ... [GL])
# GL tests create OpenGL widgets and need the X server that the test command provides;
# the others run on Qt's offscreen platform.
function(carstyler_add_test name)
  cmake_parse_arguments(T "GL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Test carstyler_warnings)
  target_compile_definitions(${name} PRIVATE CARSTYLER_BIN_DIR="${CARSTYLER_BIN_DIR}"
    CARSTYLER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_GL)
    set(platform xcb)
  else()
    set(platform offscreen)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform};SDL_AUDIODRIVER=dummy;MPG123_QUIET=1;QTEST_FUNCTION_TIMEOUT=60000")
endfunction()

function(carstyler_add_bench name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark carstyler_warnings)
endfunction()
