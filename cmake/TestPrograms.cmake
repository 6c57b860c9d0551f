# Registering the test programs with CTest, one helper per framework. Every test program is named
# test_<what it tests>: test_cipher, test_cli, test_platform_posix, test_shell_reader, test_dialogs,
# test_shell_frmabout, test_win32, ...
#
#   brindlemox_add_gtest(NAME <target> SOURCES <file>... [LIBRARIES <library>...]
#                        [TEST_PREFIX <prefix>] [PROPERTIES <property> <value>...])
#
# A GoogleTest program, linked with gtest_main and the shared test support. Its cases become CTest
# tests one by one when CTest starts (gtest_discover_tests); in the cross build for Windows they
# are listed and run under Wine (CMAKE_CROSSCOMPILING_EMULATOR, see WineTests.cmake). PROPERTIES
# are set on every one of its tests. A case that skips itself (GTEST_SKIP, which prints
# "[  SKIPPED ]") is counted as skipped, not passed: gtest_discover_tests gives every case that
# SKIP_REGULAR_EXPRESSION, natively and under Wine; PROPERTIES must not set another.
#
#   brindlemox_add_qtest(NAME <target> SOURCES <file>... [LIBRARIES <library>...])
#
# A QTest program (AUTOMOC on), linked with Qt Test and the shared test support, and registered as
# one CTest test of the target's name that runs on the offscreen platform, so that no display is
# needed.
#
#   brindlemox_add_qtest_run(NAME <test> TARGET <target> [PLATFORM <platform>]
#                            [ENVIRONMENT <variable>=<value>...] [ARGS <argument>...])
#
# One more run of a QTest program: a chosen set of its test functions (ARGS), another platform
# plugin than the offscreen one, or more environment (a scale factor, say). In the cross build for
# Windows a run on the windows platform happens on Wine's desktop (a virtual display).
#
# Under Wine every QTest run has a time limit, and the offscreen platform finds its faces in a
# folder of the build's own that holds the faces the Linux tests see (Liberation, DejaVu).

include(GoogleTest)

set(BRINDLEMOX_TEST_PLATFORM offscreen)

if(WIN32 AND CMAKE_CROSSCOMPILING AND BRINDLEMOX_GUI)
    set(BRINDLEMOX_TEST_FONTS ${CMAKE_BINARY_DIR}/test-fonts)
    file(GLOB faces
        /usr/share/fonts/truetype/liberation/Liberation*.ttf
        /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf)
    if(NOT faces)
        message(FATAL_ERROR "No Liberation or DejaVu faces for the tests (run scripts/install-deps)")
    endif()
    file(COPY ${faces} DESTINATION ${BRINDLEMOX_TEST_FONTS})
endif()

# Runs keep their crash journals in a folder of the build's own, never in the user's state
# folder. (Under Wine, %LOCALAPPDATA% lies inside the build's own Wine prefix already.)
if(WIN32)
    set(BRINDLEMOX_TEST_ENVIRONMENT "")
else()
    set(BRINDLEMOX_TEST_ENVIRONMENT "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state")
endif()

function(brindlemox_add_gtest)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TEST_PREFIX" "SOURCES;LIBRARIES;PROPERTIES")
    if(NOT ARG_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "brindlemox_add_gtest: NAME and SOURCES are needed")
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} brindlemox_test_support GTest::gtest_main)
    brindlemox_target(${ARG_NAME})

    set(discovery NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120)
    if(ARG_TEST_PREFIX)
        list(APPEND discovery TEST_PREFIX ${ARG_TEST_PREFIX})
    endif()
    if(ARG_PROPERTIES OR BRINDLEMOX_TEST_ENVIRONMENT)
        list(APPEND discovery PROPERTIES ${ARG_PROPERTIES})
        if(BRINDLEMOX_TEST_ENVIRONMENT)
            list(APPEND discovery ENVIRONMENT "${BRINDLEMOX_TEST_ENVIRONMENT}")
        endif()
    endif()
    gtest_discover_tests(${ARG_NAME} ${discovery})
endfunction()

function(brindlemox_add_qtest_run)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TARGET;PLATFORM" "ENVIRONMENT;ARGS")
    if(NOT ARG_NAME OR NOT ARG_TARGET)
        message(FATAL_ERROR "brindlemox_add_qtest_run: NAME and TARGET are needed")
    endif()
    if(NOT ARG_PLATFORM)
        set(ARG_PLATFORM ${BRINDLEMOX_TEST_PLATFORM})
    endif()
    set(desktop OFF)
    if(ARG_PLATFORM STREQUAL "windows")
        # With the font engine the program asks for (toolkit::kWindowsPlatform).
        set(ARG_PLATFORM "windows:fontengine=freetype")
        set(desktop ON)
    endif()
    set(environment QT_QPA_PLATFORM=${ARG_PLATFORM} ${BRINDLEMOX_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
    if(WIN32)
        # QTest's output goes to the debugger's log on Windows unless Qt is told to write it out.
        list(APPEND environment QT_FORCE_STDERR_LOGGING=1)
    endif()
    if(BRINDLEMOX_TEST_FONTS)
        # Wine's drive Z: is the host's root folder. (A path of the host without it names the
        # same folder too, since the tests start on drive Z:, as in platform arguments, which
        # take no drive letter: their parts are separated by colons.)
        list(APPEND environment QT_QPA_FONTDIR=Z:${BRINDLEMOX_TEST_FONTS})
    endif()
    if(desktop AND BRINDLEMOX_WINDOWS_DESKTOP_RUN)
        add_test(NAME ${ARG_NAME}
                 COMMAND ${BRINDLEMOX_WINDOWS_DESKTOP_RUN} $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
        set_tests_properties(${ARG_NAME} PROPERTIES RESOURCE_LOCK wine_desktop)
    else()
        add_test(NAME ${ARG_NAME} COMMAND ${ARG_TARGET} ${ARG_ARGS})
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${environment}")
    if(WIN32 AND CMAKE_CROSSCOMPILING)
        set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 300)
    endif()
endfunction()

function(brindlemox_add_qtest)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME" "SOURCES;LIBRARIES")
    if(NOT ARG_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "brindlemox_add_qtest: NAME and SOURCES are needed")
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} brindlemox_test_support Qt6::Test)
    set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC ON)
    brindlemox_qt_program(${ARG_NAME})
    brindlemox_add_qtest_run(NAME ${ARG_NAME} TARGET ${ARG_NAME})
endfunction()
