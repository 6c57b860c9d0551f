# The Windows program files' resources: each program's version record (FileVersion, ProductName,
# CompanyName...), its icon and its application manifest. Only Windows program files carry them;
# elsewhere brindlemox_add_version_record does nothing.
#
#   brindlemox_add_version_record(<target>)
#
#   brindlemox      app/version.rc.in   the record of the window program, Brindlemox.exe
#   brindlemox-cli  cli/version.rc.in   brindlemox-cli.exe's own record
#
# Both carry the icon packaging/windows/brindlemox.ico and a manifest made from
# packaging/windows/program.manifest.in, and both are signed once linked when the maker gives a
# code-signing certificate (cmake/WindowsSigning.cmake). The version comes from the project (CMakeLists.txt): its
# text as it is ("1.00"), its numeric form as four numbers (1,0,0,0).

set(BRINDLEMOX_WINDOWS_ART_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows)
cmake_path(NORMAL_PATH BRINDLEMOX_WINDOWS_ART_DIR)
# The program icon, also the setup program's (cmake/WindowsDeploy.cmake).
set(BRINDLEMOX_PROGRAM_ICON ${BRINDLEMOX_WINDOWS_ART_DIR}/brindlemox.ico)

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
endif()

function(brindlemox_add_version_record target)
    if(NOT WIN32)
        return()
    endif()
    if(target STREQUAL "brindlemox")
        set(record ${PROJECT_SOURCE_DIR}/app/version.rc.in)
        set(MANIFEST_NAME "Brindlemox")
        set(MANIFEST_DESCRIPTION "Brindlemox Encode Files")
    elseif(target STREQUAL "brindlemox-cli")
        set(record ${PROJECT_SOURCE_DIR}/cli/version.rc.in)
        set(MANIFEST_NAME "Brindlemox.CommandLine")
        set(MANIFEST_DESCRIPTION "Brindlemox command-line file encoder")
    else()
        message(FATAL_ERROR "brindlemox_add_version_record: no version record for ${target}")
    endif()

    set(folder ${CMAKE_BINARY_DIR}/generated/${target})
    string(REPLACE "," "." MANIFEST_VERSION "${BRINDLEMOX_VERSION_NUMBERS}")
    set(MANIFEST_FILE ${target}.manifest)
    configure_file(${BRINDLEMOX_WINDOWS_ART_DIR}/program.manifest.in ${folder}/${MANIFEST_FILE} @ONLY)
    configure_file(${record} ${folder}/version.rc @ONLY)

    target_sources(${target} PRIVATE ${folder}/version.rc)
    # The resource compiler finds the icon and the manifest through the include path.
    target_include_directories(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:RC>:${folder}> $<$<COMPILE_LANGUAGE:RC>:${BRINDLEMOX_WINDOWS_ART_DIR}>)
    # Both are read at compile time: a changed icon or manifest rebuilds the record.
    set_property(SOURCE ${folder}/version.rc TARGET_DIRECTORY ${target}
        APPEND PROPERTY OBJECT_DEPENDS ${BRINDLEMOX_PROGRAM_ICON} ${folder}/${MANIFEST_FILE})
    brindlemox_sign_windows_program(${target})
endfunction()
