# The Windows build's window program starts from its own folder on a clean Windows: Qt's DLLs, the
# platform, style and image plugins and the compiler's runtime DLLs are laid out beside the
# programs in bin/, as Windows and Qt look for them (DLLs next to the program, plugins in
# platforms/, styles/ and imageformats/ below it).
#
# BRINDLEMOX_WINDOWS_SHIPPED lists what the setup program installs besides the two programs, as
# pairs "<file>|<folder below the programs>" (the file may be a generator expression). The tests'
# extras (Qt Test, the offscreen and minimal platforms) go into bin/ only.

if(NOT (WIN32 AND BRINDLEMOX_GUI))
    return()
endif()

# The compiler's runtime DLLs that Qt's DLLs and the window program use.
set(runtime_dlls "")
if(MINGW)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "The compiler's runtime DLL ${dll} was not found (${CMAKE_CXX_COMPILER})")
        endif()
        list(APPEND runtime_dlls ${found})
    endforeach()
endif()

set(BRINDLEMOX_WINDOWS_SHIPPED "")
foreach(dll IN LISTS runtime_dlls)
    list(APPEND BRINDLEMOX_WINDOWS_SHIPPED "${dll}|.")
endforeach()
foreach(module Core Gui Widgets)
    list(APPEND BRINDLEMOX_WINDOWS_SHIPPED "$<TARGET_FILE:Qt6::${module}>|.")
endforeach()
list(APPEND BRINDLEMOX_WINDOWS_SHIPPED
    "$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>|platforms"
    "$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>|styles"
    "$<TARGET_FILE:Qt6::QICOPlugin>|imageformats")

set(test_extras "")
if(BRINDLEMOX_TESTS)
    list(APPEND test_extras
        "$<TARGET_FILE:Qt6::Test>|."
        "$<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>|platforms"
        "$<TARGET_FILE:Qt6::QMinimalIntegrationPlugin>|platforms")
endif()

set(copies "")
foreach(entry IN LISTS BRINDLEMOX_WINDOWS_SHIPPED test_extras)
    string(REPLACE "|" ";" file_and_folder "${entry}")
    list(GET file_and_folder 0 file)
    list(GET file_and_folder 1 folder)
    list(APPEND copies
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}/)
endforeach()
add_custom_target(brindlemox_windows_runtime ALL ${copies}
    COMMENT "Laying out Qt's DLLs and plugins and the runtime DLLs in bin/"
    VERBATIM)

# The portable zip (target portable, made with the setup program by make installer):
# brindlemox-<version>-windows-x64-portable.zip beside the setup program, holding one folder,
# Brindlemox, with what the setup program installs (the two programs, signed when they are, and
# BRINDLEMOX_WINDOWS_SHIPPED, laid out alike), the README as text and the licence notes. It runs
# from wherever it is unpacked and writes nothing there: journals go to the per-user state folder.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL brindlemox_add_portable_zip)

function(brindlemox_add_portable_zip)
    set(stage ${CMAKE_BINARY_DIR}/portable)
    set(folder ${stage}/Brindlemox)
    set(zip ${CMAKE_BINARY_DIR}/brindlemox-${PROJECT_VERSION}-windows-x64-portable.zip)
    set(notes ${BRINDLEMOX_WINDOWS_ART_DIR}/licence-notes.txt)
    set(licences /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3)
    foreach(licence IN LISTS licences)
        if(NOT EXISTS ${licence})
            message(FATAL_ERROR "The portable zip needs the licence text ${licence} (Debian's base-files)")
        endif()
    endforeach()

    set(copies "")
    foreach(entry "$<TARGET_FILE:brindlemox>|." "$<TARGET_FILE:brindlemox-cli>|." ${BRINDLEMOX_WINDOWS_SHIPPED})
        string(REPLACE "|" ";" file_and_folder "${entry}")
        list(GET file_and_folder 0 file)
        list(GET file_and_folder 1 where)
        list(APPEND copies
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${where}
            COMMAND ${CMAKE_COMMAND} -E copy ${file} ${folder}/${where}/)
    endforeach()
    add_custom_command(OUTPUT ${zip}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        ${copies}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${folder}/README.txt
        COMMAND ${CMAKE_COMMAND} -E copy ${notes} ${folder}/LICENCES.txt
        COMMAND ${CMAKE_COMMAND} -E copy /usr/share/common-licenses/LGPL-3 ${folder}/LGPL-3.txt
        COMMAND ${CMAKE_COMMAND} -E copy /usr/share/common-licenses/GPL-3 ${folder}/GPL-3.txt
        # The stage is made afresh above, so the zip is written from inside it by chdir: a working
        # folder must exist before the first command runs.
        COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip Brindlemox
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DEPENDS brindlemox brindlemox-cli brindlemox_windows_runtime
            $<TARGET_FILE:brindlemox> $<TARGET_FILE:brindlemox-cli>
            ${PROJECT_SOURCE_DIR}/README.md ${notes} ${licences}
        COMMENT "Making the portable zip brindlemox-${PROJECT_VERSION}-windows-x64-portable.zip"
        VERBATIM)
    add_custom_target(portable DEPENDS ${zip})
endfunction()

# The setup program (target installer, make installer): packaging/windows/brindlemox.nsi, given the
# two programs and BRINDLEMOX_WINDOWS_SHIPPED as generated lists of files to install and remove.
# Made once the whole project is read, when the maker's address (shell/) is known too. With a
# code-signing certificate (cmake/WindowsSigning.cmake), makensis signs the uninstaller before it
# packs it and the setup program once written; without one, making it says that nothing is signed.
find_program(BRINDLEMOX_MAKENSIS makensis)
if(NOT BRINDLEMOX_MAKENSIS)
    add_custom_target(installer
        COMMAND ${CMAKE_COMMAND} -E echo "makensis was not found (run scripts/install-deps)"
        COMMAND ${CMAKE_COMMAND} -E false)
    return()
endif()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL brindlemox_add_installer)

function(brindlemox_add_installer)
    if(NOT BRINDLEMOX_MAKER_ADDRESS)
        message(FATAL_ERROR "The setup program needs the maker's address (BRINDLEMOX_MAKER_ADDRESS)")
    endif()

    set(install_lines "")
    set(remove_lines "")
    set(folders "")
    foreach(entry "$<TARGET_FILE:brindlemox>|." "$<TARGET_FILE:brindlemox-cli>|." ${BRINDLEMOX_WINDOWS_SHIPPED})
        string(REPLACE "|" ";" file_and_folder "${entry}")
        list(GET file_and_folder 0 file)
        list(GET file_and_folder 1 folder)
        if(folder STREQUAL ".")
            set(where "$INSTDIR")
        else()
            set(where "$INSTDIR\\${folder}")
            list(APPEND folders ${folder})
        endif()
        string(APPEND install_lines "SetOutPath \"${where}\"\nFile \"${file}\"\n")
        string(APPEND remove_lines "Delete \"${where}\\$<PATH:GET_FILENAME,${file}>\"\n")
    endforeach()
    # The licence notes of what is shipped and the licence texts they name, beside the programs,
    # as in the portable zip.
    set(notes ${BRINDLEMOX_WINDOWS_ART_DIR}/licence-notes.txt)
    string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n"
        "File \"/oname=LICENCES.txt\" \"${notes}\"\n"
        "File \"/oname=LGPL-3.txt\" \"/usr/share/common-licenses/LGPL-3\"\n"
        "File \"/oname=GPL-3.txt\" \"/usr/share/common-licenses/GPL-3\"\n")
    foreach(name LICENCES.txt LGPL-3.txt GPL-3.txt)
        string(APPEND remove_lines "Delete \"$INSTDIR\\${name}\"\n")
    endforeach()
    list(REMOVE_DUPLICATES folders)
    foreach(folder IN LISTS folders)
        string(APPEND remove_lines "RMDir \"$INSTDIR\\${folder}\"\n")
    endforeach()
    set(installer_dir ${CMAKE_BINARY_DIR}/installer)
    file(GENERATE OUTPUT ${installer_dir}/install-files.nsh CONTENT "${install_lines}")
    file(GENERATE OUTPUT ${installer_dir}/remove-files.nsh CONTENT "${remove_lines}")

    # The signing commands, for the setup program's !uninstfinalize and !finalize ("%1": the file
    # to sign); each must succeed, or no setup program is made.
    set(signing_lines "")
    if(BRINDLEMOX_SIGNING)
        set(sign "")
        foreach(word IN LISTS BRINDLEMOX_SIGN_COMMAND)
            string(APPEND sign "\"${word}\" ")
        endforeach()
        string(APPEND sign "--url \"${BRINDLEMOX_MAKER_ADDRESS}\" \"%1\"")
        string(APPEND signing_lines "!uninstfinalize '${sign}' = 0\n!finalize '${sign}' = 0\n")
        set(signing_said "Signing the uninstaller and the setup program with ${BRINDLEMOX_SIGN_PKCS12}")
    else()
        set(signing_said "Not signed: no code-signing certificate was given (BRINDLEMOX_SIGN_PKCS12 and BRINDLEMOX_SIGN_PASSWORD_FILE), so brindlemox.exe, brindlemox-cli.exe, the uninstaller and the setup program carry no signature")
    endif()
    file(GENERATE OUTPUT ${installer_dir}/signing.nsh CONTENT "${signing_lines}")

    string(REPLACE "," "." version_numbers "${BRINDLEMOX_VERSION_NUMBERS}")
    set(BRINDLEMOX_SETUP_PROGRAM ${CMAKE_BINARY_DIR}/brindlemox-${PROJECT_VERSION}-setup.exe)
    set(nsi ${PROJECT_SOURCE_DIR}/packaging/windows/brindlemox.nsi)
    file(GLOB wizard_pictures ${BRINDLEMOX_WINDOWS_ART_DIR}/wizard*.bmp ${BRINDLEMOX_WINDOWS_ART_DIR}/header.ico)
    add_custom_command(OUTPUT ${BRINDLEMOX_SETUP_PROGRAM}
        COMMAND ${CMAKE_COMMAND} -E echo "${signing_said}"
        COMMAND ${BRINDLEMOX_MAKENSIS} -V2 -INPUTCHARSET UTF8
            -DVERSION=${PROJECT_VERSION}
            -DVERSION_NUMBERS=${version_numbers}
            -DPUBLISHER=${BRINDLEMOX_MAKER}
            -DMAKER_ADDRESS=${BRINDLEMOX_MAKER_ADDRESS}
            -DICON=${BRINDLEMOX_PROGRAM_ICON}
            -DART=${BRINDLEMOX_WINDOWS_ART_DIR}
            -DOUTFILE=${BRINDLEMOX_SETUP_PROGRAM}
            -DINSTALL_FILES=${installer_dir}/install-files.nsh
            -DREMOVE_FILES=${installer_dir}/remove-files.nsh
            -DSIGNING=${installer_dir}/signing.nsh
            ${nsi}
        DEPENDS ${nsi} ${installer_dir}/install-files.nsh ${installer_dir}/remove-files.nsh
            ${installer_dir}/signing.nsh
            ${BRINDLEMOX_PROGRAM_ICON} ${wizard_pictures} ${notes}
            /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3
            brindlemox brindlemox-cli brindlemox_windows_runtime
            $<TARGET_FILE:brindlemox> $<TARGET_FILE:brindlemox-cli>
        COMMENT "Making the setup program brindlemox-${PROJECT_VERSION}-setup.exe"
        VERBATIM)
    # The portable zip is made beside it.
    add_custom_target(installer DEPENDS ${BRINDLEMOX_SETUP_PROGRAM})
    add_dependencies(installer portable)
endfunction()
