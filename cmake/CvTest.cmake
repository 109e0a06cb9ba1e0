# cv_add_test(NAME <name> LABELS <label...> SOURCES <file...> [LIBS <lib...>]
#             [ENV <VAR=value...>] [RESOURCE_LOCK <name>] [TIMEOUT <seconds>])
#
# One QtTest executable registered with ctest. GUI tests run offscreen; the sanitizer
# options make every report fatal so a fault fails its test.
function(cv_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS;ENV;RESOURCE_LOCK" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    cv_set_test_properties(${T_NAME} "${T_LABELS}" ${T_TIMEOUT} "${T_ENV}" "${T_RESOURCE_LOCK}")
endfunction()

# cv_add_script_test(NAME <name> LABELS <label...> COMMAND <program> [<argument>...]
#                    [ENV <VAR=value...>] [RESOURCE_LOCK <name>] [TIMEOUT <seconds>])
#
# A test that is a script rather than a QtTest program, in the same environment, so the
# programs it starts run under the same sanitizer options.
function(cv_add_script_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;COMMAND;ENV;RESOURCE_LOCK" ${ARGN})
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    cv_set_test_properties(${T_NAME} "${T_LABELS}" ${T_TIMEOUT} "${T_ENV}" "${T_RESOURCE_LOCK}")
endfunction()

function(cv_set_test_properties name labels timeout extra_env resource_lock)
    set(env
        QT_QPA_PLATFORM=offscreen
        CV_BIN_DIR=${CMAKE_BINARY_DIR}/bin
        CV_SOURCE_DIR=${PROJECT_SOURCE_DIR}
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        ${extra_env})
    set_tests_properties(${name} PROPERTIES
        LABELS "${labels}"
        TIMEOUT ${timeout}
        ENVIRONMENT "${env}")
    if(resource_lock)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${resource_lock}")
    endif()
endfunction()
