# Writes the registry values the Windows registry tests read, with Windows' own reg tool, into a
# key of the tests' own under HKEY_CURRENT_USER (writable without administrator rights), and
# removes that key again.
#   cmake -DACTION=setup|cleanup -DRUN=<runner> -P RegistryFixture.cmake
# RUN is the command that runs Windows programs, its parts separated by "|" (the Wine runner in
# the cross build, empty on Windows). reg add always stores a string with its terminating zero;
# the tests write the one string without it themselves (RegistryTestValues.h).

set(key "HKCU\\Software\\Brindlemox Tests\\Registry")
string(REPLACE "|" ";" run "${RUN}")

# Data is optional (a binary value with no data); an empty text is data too, so it is passed
# quoted: an unquoted list would drop it.
function(reg_add name type)
    if(ARGC GREATER 2)
        execute_process(COMMAND ${run} reg add "${key}" /v "${name}" /t ${type} /d "${ARGV2}" /f
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    else()
        execute_process(COMMAND ${run} reg add "${key}" /v "${name}" /t ${type} /f
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    endif()
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "reg add ${name} failed (${status}): ${out}")
    endif()
endfunction()

# The same text the tests expect: the alphabet and the digits over and over.
function(long_text length out)
    set(text "")
    string(LENGTH "${text}" have)
    while(have LESS length)
        string(APPEND text "abcdefghijklmnopqrstuvwxyz0123456789")
        string(LENGTH "${text}" have)
    endwhile()
    string(SUBSTRING "${text}" 0 ${length} text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "cleanup")
    execute_process(COMMAND ${run} reg delete "HKCU\\Software\\Brindlemox Tests" /f
                    OUTPUT_QUIET ERROR_QUIET)
    return()
endif()
if(NOT ACTION STREQUAL "setup")
    message(FATAL_ERROR "ACTION must be setup or cleanup")
endif()

execute_process(COMMAND ${run} reg delete "HKCU\\Software\\Brindlemox Tests" /f
                OUTPUT_QUIET ERROR_QUIET)
reg_add("Terminated" REG_SZ "C:\\Tools")
long_text(1023 chars1023)
reg_add("Chars1023" REG_SZ "${chars1023}")
long_text(1024 chars1024)
reg_add("Chars1024" REG_SZ "${chars1024}")
reg_add("Empty" REG_SZ "")
reg_add("Small number" REG_DWORD 0x00000105)
reg_add("Large number" REG_DWORD 0x8A0B0C0D)
reg_add("Expandable" REG_EXPAND_SZ "%SystemRoot%\\Tools")
reg_add("No data" REG_BINARY)
