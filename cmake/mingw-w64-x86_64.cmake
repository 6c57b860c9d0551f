# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DBRINDLEMOX_QT_PREFIX=<Qt for mingw-w64>      (or -DBRINDLEMOX_GUI=OFF)
# The project runs its tests under Wine (cmake/WineTests.cmake). Programs that do not use Qt carry
# the compiler's runtime inside them; those that do use the runtime DLLs that Qt's DLLs use
# (cmake/CompilerSettings.cmake), laid out beside them (cmake/WindowsDeploy.cmake).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRINDLEMOX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRINDLEMOX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINDLEMOX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINDLEMOX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRINDLEMOX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for mingw-w64, as scripts/build-qt-mingw builds it: its packages are searched in its own
# folder, and its host tools (moc, uic, rcc) are the installed native Qt's.
if(BRINDLEMOX_QT_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${BRINDLEMOX_QT_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${BRINDLEMOX_QT_PREFIX})
    if(NOT QT_HOST_PATH)
        set(QT_HOST_PATH /usr CACHE PATH "The native Qt whose host tools the cross build uses")
    endif()
endif()
