# Warnings and sanitizers shared by every target of the project.

add_library(brindlemox_options INTERFACE)

if(MSVC)
    target_compile_options(brindlemox_options INTERFACE /W4 /utf-8 /permissive-)
else()
    target_compile_options(brindlemox_options INTERFACE -Wall -Wextra -Wpedantic)
endif()

if(WIN32)
    # Unicode Windows API by default; the 8-bit calls are always named explicitly (...A).
    target_compile_definitions(brindlemox_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

# MinGW: a program carries the compiler's runtime (libstdc++, libgcc, winpthread) inside, so that it
# runs without any DLL of the compiler beside it; a program that uses Qt (the property
# BRINDLEMOX_QT_PROGRAM, set by brindlemox_qt_program) uses the runtime DLLs instead, the same ones
# as Qt's DLLs, so that the process has one runtime.
if(MINGW)
    target_link_options(brindlemox_options INTERFACE
        "$<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,$<NOT:$<BOOL:$<TARGET_PROPERTY:BRINDLEMOX_QT_PROGRAM>>>>:-static>")
endif()

if(BRINDLEMOX_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "BRINDLEMOX_SANITIZE is for GCC and Clang")
    endif()
    target_compile_options(brindlemox_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(brindlemox_options INTERFACE -fsanitize=address,undefined)
endif()

# The rewrite reads ahead on a second thread; make test builds its tests once more with this.
if(BRINDLEMOX_THREAD_SANITIZER)
    if(MSVC OR BRINDLEMOX_SANITIZE)
        message(FATAL_ERROR "BRINDLEMOX_THREAD_SANITIZER is for GCC and Clang, without BRINDLEMOX_SANITIZE")
    endif()
    target_compile_options(brindlemox_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(brindlemox_options INTERFACE -fsanitize=thread)
endif()

# Every project library and program links brindlemox_options; this helper keeps that to one line.
function(brindlemox_target target)
    target_link_libraries(${target} PRIVATE brindlemox_options)
endfunction()

# A program that uses Qt: the window program, its test programs and the screenshot renderer.
function(brindlemox_qt_program target)
    set_target_properties(${target} PROPERTIES BRINDLEMOX_QT_PROGRAM ON)
    brindlemox_target(${target})
endfunction()
