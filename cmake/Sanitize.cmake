# CARSTYLER_SANITIZE: every target of the build is compiled and linked with AddressSanitizer
# (leak checking included) and UndefinedBehaviorSanitizer; any report of either stops the
# program. The run-time options and the suppressions of leaks in system libraries come from
# scripts/sanitize-env.sh, which the build and the test command source in this mode.
option(CARSTYLER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CARSTYLER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
  # Keeps Mesa's GL driver loaded to the end (see the source).
  add_library(carstyler_sanitize_keep_gl OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitize_keep_gl.cpp)
  target_compile_definitions(carstyler_sanitize_keep_gl PRIVATE
    CARSTYLER_DRI_DIR="/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri")
  link_libraries(carstyler_sanitize_keep_gl ${CMAKE_DL_LIBS})
endif()
