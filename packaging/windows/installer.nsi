; The Windows installer: puts the screen saver into the 64-bit system folder, makes it the
; user's screen saver if asked, and registers an uninstaller in the installed-programs list.
;
; Built by make_installer.sh, which passes DIR (the folder of hollyvane-christmas.scr,
; LICENSE.txt and THIRD-PARTY-NOTICES.txt, where the installer is written), CONFIG (the
; build's installer.nsh: VERSION, ICON, PUBLISHER, HOMEPAGE, COPYRIGHT), LICENSE_PAGE (the
; text its licence page shows: both files), and SIGN when the uninstaller is to be signed (a
; command taking the file to sign).
;
; Exit codes besides 0: 740 without administrator rights; 32 when a running copy of the
; screen saver could not be ended, so that its file could not be replaced (nothing is then
; changed or recorded); 1638 when a newer version is installed and the user (or, with /S,
; the absence of /ALLOWDOWNGRADE) declines to replace it; 1602 when the user cancels. The
; uninstaller ends 3010 when the screen saver's file goes only at the next restart.

Unicode true
; A 64-bit installer: $SYSDIR is then the 64-bit system folder (a 64-bit process sees no
; redirection to SysWOW64) and the registry is its 64-bit view.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
; The artwork and the music are compressed already: LZMA gains little over zlib here.
SetCompressor zlib

!ifndef DIR | CONFIG | LICENSE_PAGE
  !error "make_installer.sh passes DIR, CONFIG and LICENSE_PAGE"
!endif
!include "${CONFIG}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

; The screen-saver list names a .scr with a long file name after its file name, without the
; extension; this one reads "Hollyvane Christmas" there (and in the program's string 1).
!define SAVER_FILE "Hollyvane Christmas.scr"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hollyvane Christmas"
!define DESKTOP_KEY "Control Panel\Desktop"
; SystemParametersInfo: SPI_SETSCREENSAVEACTIVE, written to the profile and announced.
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_UPDATE_AND_SEND 3

Name "Hollyvane Christmas"
OutFile "${DIR}/hollyvane-christmas-setup.exe"
InstallDir "$PROGRAMFILES64\Hollyvane Christmas"
BrandingText "Hollyvane Christmas ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Hollyvane Christmas"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "Hollyvane Christmas Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "hollyvane-christmas-setup.exe"

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

!define MUI_CUSTOMFUNCTION_ABORT OnUserAbort
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "Hollyvane Christmas goes into the Windows system folder, where the screen-saver settings offer it to every user of this computer."
; The licence and the notices of the libraries inside the screen saver, before anything is installed.
!define MUI_LICENSEPAGE_TEXT_TOP "Hollyvane Christmas is free software under the MIT licence; the screen saver carries libraries of others, whose notices follow."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Both texts are installed with the program, in its folder under Program Files."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_PAGE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the screen-saver settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

; Without administrator rights (a standard account with UAC turned off) the system folder
; cannot be written: say so, rather than fail half-way.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Hollyvane Christmas is installed for every user of this computer and needs administrator rights." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  SetRegView 64
!macroend

; A newer version already installed is replaced only when the user says so; a silent run
; (/S) refuses unless /ALLOWDOWNGRADE is among its switches.
Function RefuseUnwantedDowngrade
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${VersionCompare} "$0" "${VERSION}" $1
  ${If} $1 != 1
    Return
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} $2 "/ALLOWDOWNGRADE" $3
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Hollyvane Christmas $0 is installed, a newer version than this one (${VERSION}).$\n$\nReplace it with version ${VERSION}?" /SD IDNO IDYES replace
  SetErrorLevel 1638 ; ERROR_PRODUCT_VERSION: another version is installed
  Quit
replace:
FunctionEnd

Function .onInit
  !insertmacro RequireAdministrator
  Call RefuseUnwantedDowngrade
FunctionEnd

; Cancel, confirmed (MUI_CUSTOMFUNCTION_ABORT).
Function OnUserAbort
  SetErrorLevel 1602 ; ERROR_INSTALL_USEREXIT
FunctionEnd

Function un.onInit
  !insertmacro RequireAdministrator
FunctionEnd

Function OpenScreenSaverSettings
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
FunctionEnd

; Ends every running copy of the installed screen saver (ending a screen saver loses
; nothing), found by its long name and by the short one Windows starts it by: their windows
; are asked to close, and a second later what still runs is ended for good. Then waits, up
; to 5 s, until the file can be written. $0: "free" when it can (or there is none), "busy"
; when it still cannot.
!macro END_RUNNING_SAVER un
Function ${un}EndRunningSaver
  StrCpy $0 free
  IfFileExists "$SYSDIR\${SAVER_FILE}" 0 done
  GetFullPathName /SHORT $1 "$SYSDIR\${SAVER_FILE}"
  ${GetFileName} $1 $2
  ${If} $2 == ""
    StrCpy $2 "${SAVER_FILE}"
  ${EndIf}
  nsExec::Exec '"$SYSDIR\taskkill.exe" /IM "${SAVER_FILE}" /IM "$2"'
  Pop $5
  ${If} $5 == 0
    Sleep 1000
  ${EndIf}
  ; taskkill ends 0 while it found a copy to end, 128 once there is none.
  StrCpy $3 0
  ${Do}
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM "${SAVER_FILE}" /IM "$2"'
    Pop $5
    ${If} $5 != 0
    ${OrIf} $3 >= 10
      ${ExitDo}
    ${EndIf}
    Sleep 300
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $3 0
  ${Do}
    ClearErrors
    FileOpen $4 "$SYSDIR\${SAVER_FILE}" a
    ${IfNot} ${Errors}
      FileClose $4
      ${ExitDo}
    ${EndIf}
    ${If} $3 >= 50
      StrCpy $0 busy
      ${ExitDo}
    ${EndIf}
    Sleep 100
    IntOp $3 $3 + 1
  ${Loop}
done:
FunctionEnd
!macroend
!insertmacro END_RUNNING_SAVER ""
!insertmacro END_RUNNING_SAVER "un."

; The size of a file in KiB, rounded up; 0 when it cannot be read.
!macro FileKiB path result
  ClearErrors
  FileOpen $R9 "${path}" r
  ${If} ${Errors}
    StrCpy ${result} 0
  ${Else}
    FileSeek $R9 0 END ${result}
    FileClose $R9
    IntOp ${result} ${result} + 1023
    IntOp ${result} ${result} / 1024
  ${EndIf}
!macroend

; Stops the installation with a message and an exit code, before anything is recorded.
!macro FAIL_INSTALL code text
  DetailPrint "${text}"
  MessageBox MB_ICONSTOP "${text}" /SD IDOK
  SetErrorLevel ${code}
  Quit
!macroend

Section "Hollyvane Christmas" SectionSaver
  SectionIn RO
  Call EndRunningSaver
  ${If} $0 != free
    !insertmacro FAIL_INSTALL 32 "Hollyvane Christmas is running and could not be ended, so its file in $SYSDIR cannot be replaced. Nothing was changed. Close it, or restart Windows, and run the installer again."
  ${EndIf}
  SetOutPath "$SYSDIR"
  SetOverwrite try
  ClearErrors
  File "/oname=${SAVER_FILE}" "${DIR}/hollyvane-christmas.scr"
  ${If} ${Errors}
    !insertmacro FAIL_INSTALL 32 "$SYSDIR\${SAVER_FILE} could not be written, so Hollyvane Christmas was not installed. Nothing was recorded. Close any program using it and run the installer again."
  ${EndIf}
  SetOverwrite on
  SetOutPath "$INSTDIR"
  File "${DIR}/LICENSE.txt"
  File "${DIR}/THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Hollyvane Christmas"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\${SAVER_FILE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro FileKiB "$SYSDIR\${SAVER_FILE}" $0
  !insertmacro FileKiB "$INSTDIR\uninstall.exe" $1
  IntOp $0 $0 + $1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The Screen Saver Settings store the short form of a path when the file has one, and
; Windows starts the screen saver by that form; the same is written here.
Section "Use as my screen saver" SectionUse
  GetFullPathName /SHORT $0 "$SYSDIR\${SAVER_FILE}"
  ${If} $0 == ""
    StrCpy $0 "$SYSDIR\${SAVER_FILE}"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $0
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATE_AND_SEND})'
SectionEnd

Section "Uninstall"
  ; The user's screen saver is cleared only when it is this one, by either form of its path
  ; (compared without regard to case, as Windows compares paths).
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  GetFullPathName /SHORT $1 "$SYSDIR\${SAVER_FILE}"
  ${If} $0 != ""
    ${If} $0 == "$SYSDIR\${SAVER_FILE}"
    ${OrIf} $0 == $1
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
      System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_UPDATE_AND_SEND})'
    ${EndIf}
  ${EndIf}

  ; A running copy is ended first; one that cannot be ended keeps its file, which then goes
  ; at the next restart (exit code 3010, as Windows installers report a restart needed).
  ; The code is that of the uninstaller doing the work: NSIS runs it from a copy in the
  ; temporary folder, and the command that started it ends at once; run in place
  ; ("uninstall.exe /S _?=<its folder>") it is the command's own, and the uninstaller is left.
  Call un.EndRunningSaver
  StrCpy $R1 ""
  ClearErrors
  Delete "$SYSDIR\${SAVER_FILE}"
  ${If} ${Errors}
    Delete /REBOOTOK "$SYSDIR\${SAVER_FILE}"
    StrCpy $R1 restart
  ${EndIf}
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} $R1 == restart
    MessageBox MB_ICONINFORMATION "Hollyvane Christmas is running and could not be ended: its file goes when Windows restarts." /SD IDOK
    SetErrorLevel 3010 ; ERROR_SUCCESS_REBOOT_REQUIRED
  ${EndIf}
SectionEnd
