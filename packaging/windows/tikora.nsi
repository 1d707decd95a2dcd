; The Windows installer: the program for one user, without administrator rights, in the user's
; own programs folder, with a Start-menu entry, an optional desktop shortcut and an uninstaller
; that takes away the program and its shortcuts but never the user's classroom data (the
; configuration folder and the exports in Documents belong to the user).
;
; Built by make-installer.sh, which passes:
;   VERSION   the program's version, three numbers (1.0.0)
;   EXE       the built tikora.exe
;   ICON      the multi-size icon drawn from the logo
;   OUTFILE   the installer to write
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include FileFunc.nsh

!define TITLE "טיקורה"
!define MAKER "Zorvek"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZorvekTikora"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tikora"
; An update installs where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${TITLE} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${TITLE}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "FileDescription" "התקנת ${TITLE}"
VIAddVersionKey "LegalCopyright" "${MAKER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tikora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "לפתוח את ${TITLE} עכשיו"

; A running program holds its file: rather than leave half of it replaced or removed, ask for its
; windows to be closed (it ends by itself within a minute of its last window closing) and try
; again, or stop. A silent run stops at once, with exit status 2.
!macro freeProgramFile
  !define /ifndef freeProgramFileCount 0
  !define /redef /math freeProgramFileCount ${freeProgramFileCount} + 1
retry_${freeProgramFileCount}:
  ClearErrors
  Delete "$INSTDIR\tikora.exe"
  IfErrors 0 free_${freeProgramFileCount}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_RIGHT|MB_RTLREADING \
      "${TITLE} עדיין פתוחה. סגרו את כל החלונות שלה ונסו שוב." /SD IDCANCEL IDRETRY retry_${freeProgramFileCount}
    Abort
free_${freeProgramFileCount}:
!macroend

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Hebrew"

Section "${TITLE}" secProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; An update: the program must not be running while its file is replaced.
  !insertmacro freeProgramFile
  File "/oname=tikora.exe" "${EXE}"
  File "/oname=tikora.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Started from the Start menu with the program's folder as its working folder.
  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\tikora.exe" "" "$INSTDIR\tikora.ico" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tikora.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; On by default: on a classroom computer the program is most often started from the desktop, and
; a teacher who does not want the icon there unticks it.
Section "קיצור דרך בשולחן העבודה" secDesktop
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${TITLE}.lnk" "$INSTDIR\tikora.exe" "" "$INSTDIR\tikora.ico" 0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro freeProgramFile
  Delete "$INSTDIR\tikora.ico"
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  Delete "$DESKTOP\${TITLE}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: whatever else the user put there stays.
  RMDir "$INSTDIR"
SectionEnd
