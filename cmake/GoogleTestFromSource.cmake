# GoogleTest built from Debian's sources (package googletest, /usr/src/googletest) with the
# project's own compiler: the cross build has no GoogleTest of its own to find. Provides the same
# targets as find_package(GTest): GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main.

set(BRINDLEMOX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${BRINDLEMOX_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${BRINDLEMOX_GOOGLETEST_SOURCE}; "
                        "run scripts/install-deps (Debian package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# MSVC: the same C runtime (the DLL) as the rest of the project.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${BRINDLEMOX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
    endif()
endforeach()
