# Shared helpers for the module CMakeLists files.
find_package(PkgConfig REQUIRED)
set(LUMORA_TEST_ENV_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/test-env.sh)

# lumora_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [INCLUDES dir...] [test properties])
#   A GoogleTest program registered with CTest. Unless TIMEOUT says otherwise it
#   may run 300 s; its environment has LUMORA_BIN_DIR, LUMORA_SOURCE_DIR and
#   LUMORA_TEST_DATA, then ENV.
# lumora_add_test(NAME name SCRIPT file.sh [ARGS arg...] [test properties])
#   A bash script (a path relative to the calling folder, or absolute), run as
#   "bash file.sh arg...".
# lumora_add_test(NAME name SCRIPT file.cmake [DEFINES VAR=value...] [test properties])
#   A CMake script, run as "cmake -DVAR=value... -P file.cmake".
# lumora_add_test(NAME name COMMAND program arg... [test properties])
#   Any other command (a validator, say).
#   Scripts and commands get only the properties they are given.
# Every test runs through cmake/test-env.sh: its own fresh HOME, XDG folders and
# runtime folder (below the build's testenv/NAME), so the suite passes beside a
# running product and no two tests share settings, locks or named objects.
# Test properties:
#   LABELS x...          CTest labels.
#   X11                  Needs the display the test script starts: adds the label
#                        "x11" (DISPLAY is passed through). The word X11 anywhere
#                        in the call is this flag, also inside LIBS: link Xlib
#                        as X11::X11 (find_package(X11)).
#   ENV VAR=value...     Environment.
#   TIMEOUT seconds
#   RESOURCE_LOCK r...   Tests that hold the same lock never run at the same time
#                        ("kit_screen": the tests that click on the shared screen).
#   DEPENDS target...    Test programs only: built before the test (programs it
#                        starts, the reference server, skins).
function(lumora_add_test)
  cmake_parse_arguments(T "X11" "NAME;TIMEOUT;SCRIPT"
    "SOURCES;LIBS;INCLUDES;LABELS;ENV;RESOURCE_LOCK;DEPENDS;COMMAND;ARGS;DEFINES" ${ARGN})
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  set(labels ${T_LABELS})
  if(T_X11)
    list(APPEND labels x11)
  endif()
  set(env ${T_ENV})
  set(timeout ${T_TIMEOUT})

  set(isolated bash ${LUMORA_TEST_ENV_SCRIPT} ${CMAKE_BINARY_DIR}/testenv/${T_NAME})
  if(T_SCRIPT)
    cmake_path(ABSOLUTE_PATH T_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(T_SCRIPT MATCHES "\\.cmake$")
      list(TRANSFORM T_DEFINES PREPEND "-D")
      add_test(NAME ${T_NAME} COMMAND ${isolated} ${CMAKE_COMMAND} ${T_DEFINES} -P ${T_SCRIPT})
    else()
      add_test(NAME ${T_NAME} COMMAND ${isolated} bash ${T_SCRIPT} ${T_ARGS})
    endif()
  elseif(T_COMMAND)
    add_test(NAME ${T_NAME} COMMAND ${isolated} ${T_COMMAND})
  else()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock pthread)
    if(T_INCLUDES)
      target_include_directories(${T_NAME} PRIVATE ${T_INCLUDES})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${isolated} $<TARGET_FILE:${T_NAME}> --gtest_color=no)
    if(NOT timeout)
      set(timeout 300)
    endif()
    set(env "LUMORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "LUMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            "LUMORA_TEST_DATA=${CMAKE_BINARY_DIR}/testdata" ${T_ENV})
  endif()

  if(timeout)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${timeout})
  endif()
  if(labels)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}")
  endif()
  if(env)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_DEPENDS)
    if(NOT TARGET ${T_NAME})
      message(FATAL_ERROR "lumora_add_test(${T_NAME}): DEPENDS goes with a test program (SOURCES)")
    endif()
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
endfunction()

# lumora_add_helper_program(NAME name SOURCES ... [LIBS ...] [INCLUDES dir...] [DEPENDS target...])
#   A program that tests or benchmarks start (a child process, a stand-in for
#   a peer). Built with the folder that adds it.
function(lumora_add_helper_program)
  cmake_parse_arguments(P "" "NAME" "SOURCES;LIBS;INCLUDES;DEPENDS" ${ARGN})
  add_executable(${P_NAME} ${P_SOURCES})
  if(P_LIBS)
    target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  endif()
  if(P_INCLUDES)
    target_include_directories(${P_NAME} PRIVATE ${P_INCLUDES})
  endif()
  if(P_DEPENDS)
    add_dependencies(${P_NAME} ${P_DEPENDS})
  endif()
endfunction()

# lumora_add_benchmark(NAME name SOURCES ... LIBS ... [INCLUDES dir...] [DEPENDS target...] [PROGRAM])
#   A Google Benchmark program. PROGRAM: a measuring program with its own main
#   (it times other processes, say), run by hand.
function(lumora_add_benchmark)
  cmake_parse_arguments(B "PROGRAM" "NAME" "SOURCES;LIBS;INCLUDES;DEPENDS" ${ARGN})
  if(NOT LUMORA_BUILD_BENCHMARKS)
    return()
  endif()
  if(B_PROGRAM)
    lumora_add_helper_program(NAME ${B_NAME} SOURCES ${B_SOURCES} LIBS ${B_LIBS} INCLUDES ${B_INCLUDES}
                              DEPENDS ${B_DEPENDS})
    return()
  endif()
  lumora_add_helper_program(NAME ${B_NAME} SOURCES ${B_SOURCES} LIBS ${B_LIBS} benchmark::benchmark pthread
                            INCLUDES ${B_INCLUDES} DEPENDS ${B_DEPENDS})
endfunction()

# lumora_add_fuzzer(NAME name SOURCES ... LIBS ... [INCLUDES dir...] [SEEDS dir] [SECONDS n])
#   A libFuzzer target, built only with LUMORA_BUILD_FUZZERS (clang). CTest runs
#   it for a bounded time under the label "fuzz". SEEDS: a folder of inputs that
#   parse, copied into the corpus so the search starts from them.
if(NOT TARGET lumora_fuzzers)
  add_custom_target(lumora_fuzzers)
endif()
function(lumora_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS;SEEDS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT LUMORA_BUILD_FUZZERS)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_INCLUDES)
    target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  endif()
  add_dependencies(lumora_fuzzers ${F_NAME})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  if(F_SEEDS)
    cmake_path(ABSOLUTE_PATH F_SEEDS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    file(COPY ${F_SEEDS}/ DESTINATION ${corpus})
  endif()
  enable_testing()
  # A fixed seed keeps CI runs repeatable; run the target by hand for wider searches.
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -seed=1 -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${corpus})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz)
endfunction()

# Adds a module's tests/ and bench/ folders, and fuzz/ in a fuzz build, as the
# build options ask. Call it from the module's CMakeLists.txt.
macro(lumora_add_module_folders)
  if(LUMORA_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
  if(LUMORA_BUILD_BENCHMARKS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/CMakeLists.txt)
    add_subdirectory(bench)
  endif()
  if(LUMORA_BUILD_FUZZERS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CMakeLists.txt)
    add_subdirectory(fuzz)
  endif()
endmacro()
