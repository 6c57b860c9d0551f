; The Windows setup program: installs the window program and brindlemox-cli with the DLLs they
; need, one Start menu entry, "Encode with Brindlemox" and "Decode with Brindlemox" in Explorer's
; menu for a file, a "Brindlemox" shortcut in the installing person's "Send to" menu (for many
; files at once), and the entry in "Apps & features" (the Uninstall registry key), and nothing
; else. The licence notes of what it ships (the programs, Qt's libraries and the compiler's) are
; shown on a page of their own and installed beside the programs with the licence texts they
; name (LICENCES.txt, LGPL-3.txt, GPL-3.txt). For every user of the computer (Program Files) or only for the person installing
; (their own programs folder), as they choose; /S installs silently, for every user when the
; account may, and /CurrentUser or /AllUsers choose on the command line. Run where Brindlemox is
; installed already, it says so and offers to update or to remove it; /S updates it. The
; uninstaller removes exactly what was installed.
;
; Built by the Windows build's target "installer" (make installer), which defines:
;   VERSION          the product's version, "1.00"
;   VERSION_NUMBERS  the same as four numbers, "1.0.0.0"
;   PUBLISHER        the maker's name
;   MAKER_ADDRESS    the maker's web page, the one the program's link opens
;   ICON             the program's icon
;   ART              the folder of the welcome and finish pages' pictures, wizard*.bmp, of
;                    the page header's icon, header.ico, and of the licence notes,
;                    licence-notes.txt
;   OUTFILE          the setup program to write
;   INSTALL_FILES    a generated list of File commands: the programs and what they need, and
;                    the licence notes and texts
;   REMOVE_FILES     the generated list of Delete and RMDir commands that undoes it
;   SIGNING          a generated file that, when the maker gives a code-signing certificate, signs
;                    the uninstaller before it is packed (!uninstfinalize) and this setup program
;                    once written (!finalize); empty otherwise

Unicode true
; Windows 10 and later are 64-bit; a 64-bit setup program also installs into the 64-bit Program
; Files and writes the 64-bit registry without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
; Drawn for the screen's scale, not stretched by Windows into a blur.
ManifestDPIAware true

!define PRODUCT "Brindlemox"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Explorer's menu for every file ("*"): one key per command, below the Classes key of the mode.
!define FILE_MENU_KEY "Software\Classes\*\shell"
!define ENCODE_VERB "BrindlemoxEncode"
!define DECODE_VERB "BrindlemoxDecode"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!include "${SIGNING}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER} All rights reserved."

; Per machine or per user. The uninstaller finds the mode of the installation from where its
; registry entry is, and the folder from the entry; so does a second run of the setup program.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "UninstallString"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinVer.nsh
!include WordFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${ART}/wizard.bmp"
!define MUI_CUSTOMFUNCTION_GUIINIT WizardPictureForTheScreen
!define MUI_CUSTOMFUNCTION_UNGUIINIT un.HeaderIconForTheScreen
!define MUI_ABORTWARNING

; What is installed already: its mode ("AllUsers", "CurrentUser"; empty when nothing is), its
; version and its folder; and whether this run updates it.
Var InstalledMode
Var InstalledVersion
Var InstalledFolder
Var Updating
Var InstalledPage.Update
Var InstalledPage.Remove

!insertmacro MUI_PAGE_WELCOME
; The licences of what is shipped: to read, not to accept (they grant; they ask nothing of the
; person who installs), so the page goes on with Next.
!define MUI_PAGE_HEADER_TEXT "Licences"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT} and the libraries of others it ships, each under its own licence."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to see the rest of the notes."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "These notes, and the licence texts they name (LGPL-3.txt, GPL-3.txt), are installed beside the programs, as LICENCES.txt."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${ART}/licence-notes.txt"
Page custom InstalledPageShow InstalledPageLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUpdating
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUpdating
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunBrindlemox
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} ${VERSION} will be removed from the folder below. Your files stay as they are, encoded or not. Click Uninstall to start."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ; Qt 6, which the window program is built on, runs on Windows 10 and later only.
    ${IfNot} ${AtLeastWin10}
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs Windows 10 or later." /SD IDOK
        SetErrorLevel 1
        Quit
    ${EndIf}
    !insertmacro MULTIUSER_INIT
    ; MultiUser has taken the mode and the folder of an earlier installation, where there is one
    ; that this account may change: that is the one to update.
    StrCpy $Updating 0
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "UninstallString"
    ${If} $0 != ""
        StrCpy $InstalledMode $MultiUser.InstallMode
        ReadRegStr $InstalledVersion SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
        ReadRegStr $InstalledFolder SHCTX "${UNINSTALL_KEY}" "InstallLocation"
        StrCpy $Updating 1
    ${EndIf}
FunctionEnd

; The page header's icon (control 1039 of the Modern UI's window) in full colour at the size the
; screen's scale asks for. Left to itself the header takes the program icon's image of that size,
; which at 100% (32 x 32) is the main window's own 16-colour one.
!macro HeaderIconForTheScreen
    InitPluginsDir
    File "/oname=$PLUGINSDIR\header.ico" "${ART}/header.ico"
    System::Call 'user32::GetSystemMetrics(i 11) i .r0'   ; SM_CXICON: the icon size of the screen's scale
    System::Call 'user32::LoadImageW(p 0, w "$PLUGINSDIR\header.ico", i 1, i r0, i r0, i 0x10) p .r1'   ; IMAGE_ICON, LR_LOADFROMFILE
    ${If} $1 P<> 0
        GetDlgItem $2 $HWNDPARENT 1039
        SendMessage $2 0x0170 $1 0   ; STM_SETICON
    ${EndIf}
!macroend

Function un.HeaderIconForTheScreen
    !insertmacro HeaderIconForTheScreen
FunctionEnd

; The welcome and finish pages' picture drawn for the screen's scale, in place of the one for 100%
; that the Modern UI has just unpacked and would only stretch, coarsely; and the header's icon.
Function WizardPictureForTheScreen
    !insertmacro HeaderIconForTheScreen
    System::Call 'user32::GetDC(p 0) p .r1'
    System::Call 'gdi32::GetDeviceCaps(p r1, i 88) i .r0'   ; LOGPIXELSX: the screen's dots per inch
    System::Call 'user32::ReleaseDC(p 0, p r1)'
    ${If} $0 >= 192
        File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${ART}/wizard-200.bmp"
    ${ElseIf} $0 >= 144
        File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${ART}/wizard-150.bmp"
    ${ElseIf} $0 >= 120
        File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${ART}/wizard-125.bmp"
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

; ---- a second run: update or remove ----------------------------------------------------------

Function InstalledPageShow
    ${If} $InstalledMode == ""
        Abort
    ${EndIf}
    ${If} $InstalledMode == "AllUsers"
        StrCpy $1 "for everyone who uses this computer"
    ${Else}
        StrCpy $1 "for you only"
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "${PRODUCT} is already installed" \
        "${PRODUCT} $InstalledVersion is installed $1."
    ${VersionCompare} "$InstalledVersion" "${VERSION}" $2
    ${If} $2 == 0
        StrCpy $2 "Install version ${VERSION} again over it"
    ${ElseIf} $2 == 1
        StrCpy $2 "Replace it with the older version ${VERSION}"
    ${Else}
        StrCpy $2 "Update it to version ${VERSION}"
    ${EndIf}

    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 12u "It is in this folder:"
    Pop $0
    ${NSD_CreateText} 10u 12u -10u 12u "$InstalledFolder"
    Pop $0
    SendMessage $0 ${EM_SETREADONLY} 1 0
    ${NSD_CreateLabel} 0 34u 100% 12u "What would you like to do?"
    Pop $0
    ${NSD_CreateRadioButton} 10u 48u -10u 12u "$2"
    Pop $InstalledPage.Update
    ${NSD_CreateRadioButton} 10u 64u -10u 12u "Remove it"
    Pop $InstalledPage.Remove
    ${NSD_CreateLabel} 0 90u 100% 24u "Your files stay as they are, encoded or not."
    Pop $0
    ${NSD_OnClick} $InstalledPage.Update InstalledPageChoice
    ${NSD_OnClick} $InstalledPage.Remove InstalledPageChoice
    ${If} $Updating == 1
        ${NSD_Check} $InstalledPage.Update
    ${Else}
        ${NSD_Check} $InstalledPage.Remove
    ${EndIf}
    Call InstalledPageChoice
    nsDialogs::Show
FunctionEnd

; The Next button says what it will do.
Function InstalledPageChoice
    Pop $0   ; the control clicked, when called as a click handler
    GetDlgItem $0 $HWNDPARENT 1
    ${NSD_GetState} $InstalledPage.Remove $1
    ${If} $1 == ${BST_CHECKED}
        SendMessage $0 ${WM_SETTEXT} 0 "STR:&Remove"
    ${Else}
        SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^NextBtn)"
    ${EndIf}
FunctionEnd

Function InstalledPageLeave
    ${NSD_GetState} $InstalledPage.Remove $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Updating 0
        ; The installation's own uninstaller, which asks before it removes anything; this setup
        ; program has done nothing and ends.
        Exec '"$InstalledFolder\uninstall.exe" /$InstalledMode'
        Quit
    ${EndIf}
    StrCpy $Updating 1
FunctionEnd

; An update goes where the installation is, in its mode: no choice of either.
Function SkipWhenUpdating
    ${If} $Updating == 1
        Abort
    ${EndIf}
FunctionEnd

; ---- installing ------------------------------------------------------------------------------

; Sets the working folder of the shortcut $0 to $1 (which may name %VARIABLES%): the folder a
; program started from the shortcut works in. CreateShortcut can only give it the output folder.
Function SetShortcutWorkingFolder
    System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r2) i .r3'
    ${If} $3 == 0
        System::Call '$2->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r4) i .r3'   ; IPersistFile
        ${If} $3 == 0
            System::Call '$4->5(w r0, i 2) i .r3'                 ; Load(file, STGM_READWRITE)
            ${If} $3 == 0
                System::Call '$2->9(w r1) i .r3'                  ; SetWorkingDirectory
                System::Call '$4->6(w r0, i 1) i .r3'             ; Save(file, remember)
            ${EndIf}
            System::Call '$4->2()'                                ; Release
        ${EndIf}
        System::Call '$2->2()'
    ${EndIf}
FunctionEnd

; A verb of Explorer's menu for every file: $0 its key, $1 its words, $2 the option it gives.
Function WriteFileMenuVerb
    WriteRegStr SHCTX "${FILE_MENU_KEY}\$0" "" "$1"
    WriteRegStr SHCTX "${FILE_MENU_KEY}\$0" "Icon" '"$INSTDIR\brindlemox.exe",0'
    ; The file's name is one argument, in quotes: Windows puts it in place of %1.
    WriteRegStr SHCTX "${FILE_MENU_KEY}\$0\command" "" '"$INSTDIR\brindlemox.exe" $2 "%1"'
    ; Explorer starts one program per selected file for such a command: it is offered for a single
    ; selection only; several files go to one program through "Send to".
    WriteRegStr SHCTX "${FILE_MENU_KEY}\$0" "MultiSelectModel" "Single"
FunctionEnd

Section "Install"
    ${If} $Updating == 1
    ${AndIf} ${FileExists} "$InstalledFolder\uninstall.exe"
        ; The installed copy goes first, by its own uninstaller (run in place: _?=), so that
        ; nothing of it stays that this version no longer has. The user's files are not touched.
        DetailPrint "Removing ${PRODUCT} $InstalledVersion from $InstalledFolder"
        ExecWait '"$InstalledFolder\uninstall.exe" /S /$InstalledMode _?=$InstalledFolder' $0
        Delete "$InstalledFolder\uninstall.exe"
        RMDir "$InstalledFolder"
    ${EndIf}

    !include "${INSTALL_FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The program works in the person's own folder, not in the installation folder (which, for
    ; one person's installation, they may write to).
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\brindlemox.exe" "" "$INSTDIR\brindlemox.exe" 0
    StrCpy $0 "$SMPROGRAMS\${PRODUCT}.lnk"
    StrCpy $1 "%USERPROFILE%"
    Call SetShortcutWorkingFolder

    ; "Send to" passes every selected file and folder to one program, which opens one window for
    ; them all. The menu is the installing person's own.
    CreateShortcut "$SENDTO\${PRODUCT}.lnk" "$INSTDIR\brindlemox.exe" "" "$INSTDIR\brindlemox.exe" 0
    StrCpy $0 "$SENDTO\${PRODUCT}.lnk"
    StrCpy $1 "%USERPROFILE%"
    Call SetShortcutWorkingFolder

    ; Explorer's menu for every file (HKLM's Classes for every user, HKCU's for one).
    StrCpy $0 "${ENCODE_VERB}"
    StrCpy $1 "Encode with ${PRODUCT}"
    StrCpy $2 "--encode"
    Call WriteFileMenuVerb
    StrCpy $0 "${DECODE_VERB}"
    StrCpy $1 "Decode with ${PRODUCT}"
    StrCpy $2 "--decode"
    Call WriteFileMenuVerb

    ; The entry in "Apps & features": HKLM for every user, HKCU for one (SHCTX follows the mode).
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brindlemox.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${MAKER_ADDRESS}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${MAKER_ADDRESS}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"

    ; Explorer reads its menus again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'   ; SHCNE_ASSOCCHANGED
SectionEnd

; "Run Brindlemox" on the finish page. The program runs as the person who installed it, never
; with the administrator's rights that installing for everyone may have given this setup
; program: then Explorer, which runs as the person, starts it.
Function RunBrindlemox
    System::Call 'shell32::IsUserAnAdmin() i .r0'
    SetOutPath "$PROFILE"
    ${If} $0 != 0
        Exec '"$WINDIR\explorer.exe" "$INSTDIR\brindlemox.exe"'
    ${Else}
        Exec '"$INSTDIR\brindlemox.exe"'
    ${EndIf}
FunctionEnd

; Deletes the key $0 of the mode's registry (SHCTX) when it holds neither keys nor values.
Function un.DeleteKeyIfEmpty
    ${If} $MultiUser.InstallMode == "AllUsers"
        System::Call 'shlwapi::SHDeleteEmptyKeyW(p 0x80000002, w r0)'   ; HKEY_LOCAL_MACHINE
    ${Else}
        System::Call 'shlwapi::SHDeleteEmptyKeyW(p 0x80000001, w r0)'   ; HKEY_CURRENT_USER
    ${EndIf}
FunctionEnd

Section "Uninstall"
    ; Only what the setup program put there: a folder that holds anything else stays.
    !include "${REMOVE_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SENDTO\${PRODUCT}.lnk"
    DeleteRegKey SHCTX "${FILE_MENU_KEY}\${ENCODE_VERB}"
    DeleteRegKey SHCTX "${FILE_MENU_KEY}\${DECODE_VERB}"
    ; The keys above them go too when the setup program was the first to make them.
    StrCpy $0 "${FILE_MENU_KEY}"
    Call un.DeleteKeyIfEmpty
    StrCpy $0 "Software\Classes\*"
    Call un.DeleteKeyIfEmpty
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; A per-user installation may have been the first to make the user's programs folder and
    ; Uninstall key: they go too when nothing else is in them.
    ${If} $MultiUser.InstallMode == "CurrentUser"
        RMDir "$LOCALAPPDATA\Programs"
        DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
    ${EndIf}
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
