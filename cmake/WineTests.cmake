# Running the Windows build's tests under Wine: in a cross build for Windows, every test program
# runs through scripts/wine-run with a Wine prefix private to this build folder, created on first
# use. GoogleTest cases are listed when CTest starts rather than while building, so the build
# itself never needs Wine.
#
# BRINDLEMOX_WINDOWS_RUN is the command that runs a Windows program (one of ours or one of
# Windows' own, like reg): scripts/wine-run PREFIX in the cross build, nothing on Windows itself.
# BRINDLEMOX_WINDOWS_DESKTOP_RUN runs one with its windows on a desktop: scripts/wine-desktop with a
# virtual display and a second prefix in the cross build (tests that use it take the resource
# lock wine_desktop), nothing on Windows itself.

set(BRINDLEMOX_WINDOWS_RUN "")
set(BRINDLEMOX_WINDOWS_DESKTOP_RUN "")

if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(BRINDLEMOX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
        "The Wine prefix the tests run in (created on first use)")
    set(BRINDLEMOX_WINDOWS_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run ${BRINDLEMOX_WINEPREFIX})
    set(BRINDLEMOX_WINDOWS_DESKTOP_RUN
        ${PROJECT_SOURCE_DIR}/scripts/wine-desktop ${BRINDLEMOX_WINEPREFIX}-desktop)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${BRINDLEMOX_WINDOWS_RUN})
    endif()
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
