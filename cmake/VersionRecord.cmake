# The program file's version record (app/version.rc): FileVersion, ProductName, CompanyName... and
# the program icon. Only Windows program files carry one; elsewhere the function does nothing.

if(WIN32)
    enable_language(RC)
endif()

set(BRINDLEMOX_VERSION_RECORD ${CMAKE_CURRENT_LIST_DIR}/../app/version.rc)
cmake_path(NORMAL_PATH BRINDLEMOX_VERSION_RECORD)
set(BRINDLEMOX_ART_DIR ${CMAKE_CURRENT_LIST_DIR}/../shell/resources)
cmake_path(NORMAL_PATH BRINDLEMOX_ART_DIR)

function(brindlemox_add_version_record target)
    if(NOT WIN32)
        return()
    endif()
    target_sources(${target} PRIVATE ${BRINDLEMOX_VERSION_RECORD})
    # The program icon is the main window's icon, drawn with the shell's art; the resource
    # compiler finds it through the include path.
    target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${BRINDLEMOX_ART_DIR}>)
    # The icon is read at compile time: a changed icon rebuilds the record.
    set_property(SOURCE ${BRINDLEMOX_VERSION_RECORD} TARGET_DIRECTORY ${target}
        APPEND PROPERTY OBJECT_DEPENDS ${BRINDLEMOX_ART_DIR}/Brindlemox.ico)
endfunction()
