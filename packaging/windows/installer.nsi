; The Windows installer: puts the screen saver into the 64-bit system folder, makes it the
; user's screen saver if asked, and registers an uninstaller in the installed-programs list.
;
; Built by make_installer.sh, which passes DIR (the folder of hollyvane-christmas.scr, where
; the installer is written) and CONFIG (the build's installer.nsh: VERSION and ICON), and
; SIGN when the uninstaller is to be signed (a command taking the file to sign).

Unicode true
; A 64-bit installer: $SYSDIR is then the 64-bit system folder (a 64-bit process sees no
; redirection to SysWOW64) and the registry is its 64-bit view.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
; The artwork and the music are compressed already: LZMA gains little over zlib here.
SetCompressor zlib

!ifndef DIR | CONFIG
  !error "make_installer.sh passes DIR and CONFIG"
!endif
!include "${CONFIG}"

!include MUI2.nsh
!include LogicLib.nsh

; The screen-saver list names a .scr with a long file name after its file name, without the
; extension; this one reads "Hollyvane Christmas" there (and in the program's string 1).
!define SAVER_FILE "Hollyvane Christmas.scr"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hollyvane Christmas"
!define DESKTOP_KEY "Control Panel\Desktop"
!define PUBLISHER "Marrowby"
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
VIAddVersionKey /LANG=1033 "LegalCopyright" "© 2019 ${PUBLISHER}"

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "Hollyvane Christmas goes into the Windows system folder, where the screen-saver settings offer it to every user of this computer."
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

Function .onInit
  !insertmacro RequireAdministrator
FunctionEnd

Function un.onInit
  !insertmacro RequireAdministrator
FunctionEnd

Function OpenScreenSaverSettings
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
FunctionEnd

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

Section "Hollyvane Christmas" SectionSaver
  SectionIn RO
  SetOutPath "$SYSDIR"
  File "/oname=${SAVER_FILE}" "${DIR}/hollyvane-christmas.scr"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Hollyvane Christmas"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\${SAVER_FILE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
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

  ; A running screen saver keeps its file: it goes at the next restart.
  Delete /REBOOTOK "$SYSDIR\${SAVER_FILE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
