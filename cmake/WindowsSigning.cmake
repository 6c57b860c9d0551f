# Authenticode signing of the Windows program files, for a maker who has a code-signing
# certificate (Debian's osslsigncode does the signing; scripts/sign-windows-file runs it):
#
#   BRINDLEMOX_SIGN_PKCS12         the certificate with its private key, a PKCS#12 file (.p12/.pfx)
#   BRINDLEMOX_SIGN_PASSWORD_FILE  a file holding the password that opens it
#   BRINDLEMOX_SIGN_TIMESTAMP      an RFC 3161 time-stamp server (optional; without one the
#                                  signature ends with the certificate)
#
# With both files given, brindlemox.exe and brindlemox-cli.exe are signed as soon as they are
# linked, and the setup program signs its uninstaller before packing it and itself last
# (cmake/WindowsDeploy.cmake). Without them nothing is signed, and making the setup program says
# so. The password never appears on a command line or in the build's files, only its file's name.

set(BRINDLEMOX_SIGN_PKCS12 "" CACHE FILEPATH
    "Windows: sign the programs and the setup program with this PKCS#12 code-signing certificate")
set(BRINDLEMOX_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "Windows: the file holding the password of BRINDLEMOX_SIGN_PKCS12")
set(BRINDLEMOX_SIGN_TIMESTAMP "" CACHE STRING
    "Windows: the RFC 3161 time-stamp server that countersigns the signatures (optional)")

set(BRINDLEMOX_SIGNING OFF)
set(BRINDLEMOX_SIGN_COMMAND "")
if(WIN32 AND (BRINDLEMOX_SIGN_PKCS12 OR BRINDLEMOX_SIGN_PASSWORD_FILE))
    if(NOT BRINDLEMOX_SIGN_PKCS12 OR NOT BRINDLEMOX_SIGN_PASSWORD_FILE)
        message(FATAL_ERROR "Signing needs both BRINDLEMOX_SIGN_PKCS12 (the certificate) and "
            "BRINDLEMOX_SIGN_PASSWORD_FILE (the file holding its password); only one is given")
    endif()
    foreach(given BRINDLEMOX_SIGN_PKCS12 BRINDLEMOX_SIGN_PASSWORD_FILE)
        if(NOT EXISTS "${${given}}" OR IS_DIRECTORY "${${given}}")
            message(FATAL_ERROR "${given} names no file: ${${given}}")
        endif()
    endforeach()
    find_program(BRINDLEMOX_OSSLSIGNCODE osslsigncode)
    if(NOT BRINDLEMOX_OSSLSIGNCODE)
        message(FATAL_ERROR "Signing needs osslsigncode (run scripts/install-deps win)")
    endif()
    set(BRINDLEMOX_SIGNING ON)
    set(BRINDLEMOX_SIGN_COMMAND ${PROJECT_SOURCE_DIR}/scripts/sign-windows-file
        --pkcs12 ${BRINDLEMOX_SIGN_PKCS12} --password-file ${BRINDLEMOX_SIGN_PASSWORD_FILE}
        --name Brindlemox)
    if(BRINDLEMOX_SIGN_TIMESTAMP)
        list(APPEND BRINDLEMOX_SIGN_COMMAND --timestamp ${BRINDLEMOX_SIGN_TIMESTAMP})
    endif()
endif()

# What the programs are signed with, as a file that changes only when the settings do: the
# programs are linked (and signed, or not) again whenever it changes, so that a build after the
# settings are taken away holds no program signed before.
if(WIN32)
    if(BRINDLEMOX_SIGNING)
        set(settings "signed with ${BRINDLEMOX_SIGN_PKCS12}, time stamps: ${BRINDLEMOX_SIGN_TIMESTAMP}\n")
        # The commands pass these names to makensis in quotes of its own.
        foreach(word IN LISTS BRINDLEMOX_SIGN_COMMAND)
            if(word MATCHES "['$]")
                message(FATAL_ERROR "Signing: the path ${word} holds a ' or a $, which the setup program's "
                    "build cannot pass on; move the file")
            endif()
        endforeach()
    else()
        set(settings "not signed\n")
    endif()
    set(BRINDLEMOX_SIGNING_SETTINGS ${CMAKE_BINARY_DIR}/signing-settings.txt)
    file(CONFIGURE OUTPUT ${BRINDLEMOX_SIGNING_SETTINGS} CONTENT "${settings}")
endif()

# Signs the program `target` once it is linked, when a certificate is given. Call it in the
# folder that makes the target.
function(brindlemox_sign_windows_program target)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${BRINDLEMOX_SIGNING_SETTINGS})
    if(NOT BRINDLEMOX_SIGNING)
        return()
    endif()
    set(command ${BRINDLEMOX_SIGN_COMMAND})
    if(BRINDLEMOX_MAKER_ADDRESS)
        list(APPEND command --url ${BRINDLEMOX_MAKER_ADDRESS})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${command} $<TARGET_FILE:${target}>
        COMMENT "Signing ${target}"
        VERBATIM)
endfunction()
