# The program file's version record (app/version.rc): FileVersion, ProductName, CompanyName... and
# the program icon. Only Windows program files carry one; elsewhere the function does nothing.

if(WIN32)
    enable_language(RC)
endif()

set(BRINDLEMOX_VERSION_RECORD ${CMAKE_CURRENT_LIST_DIR}/../app/version.rc)
cmake_path(NORMAL_PATH BRINDLEMOX_VERSION_RECORD)

function(brindlemox_add_version_record target)
    if(NOT WIN32)
        return()
    endif()
    target_sources(${target} PRIVATE ${BRINDLEMOX_VERSION_RECORD})
    # The record names its icon relative to its own folder; the resource compiler looks there.
    cmake_path(GET BRINDLEMOX_VERSION_RECORD PARENT_PATH record_dir)
    target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${record_dir}>)
    # The icon is read at compile time: a changed icon rebuilds the record.
    set_property(SOURCE ${BRINDLEMOX_VERSION_RECORD} TARGET_DIRECTORY ${target}
        APPEND PROPERTY OBJECT_DEPENDS
        ${record_dir}/resources/Brindlemox.ico)
endfunction()
