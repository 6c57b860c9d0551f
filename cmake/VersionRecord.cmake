# The program file's version record (app/version.rc.in): FileVersion, ProductName, CompanyName...
# and the program icon. Only Windows program files carry one; elsewhere the function does nothing.
# The version comes from the project (CMakeLists.txt): its text as it is ("1.00"), its numeric form
# as four numbers (1,0,0,0).

if(WIN32)
    enable_language(RC)

    set(version_numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
        ${PROJECT_VERSION_TWEAK})
    set(BRINDLEMOX_VERSION_NUMBERS "")
    foreach(number IN LISTS version_numbers)
        math(EXPR number "${number} + 0")   # "00" is 0
        list(APPEND BRINDLEMOX_VERSION_NUMBERS ${number})
    endforeach()
    list(LENGTH BRINDLEMOX_VERSION_NUMBERS count)
    while(count LESS 4)
        list(APPEND BRINDLEMOX_VERSION_NUMBERS 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(JOIN BRINDLEMOX_VERSION_NUMBERS "," BRINDLEMOX_VERSION_NUMBERS)

    set(BRINDLEMOX_VERSION_RECORD ${CMAKE_BINARY_DIR}/generated/version.rc)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/version.rc.in ${BRINDLEMOX_VERSION_RECORD} @ONLY)
endif()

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
