; The Windows client's installer, made by scripts/package-windows with
; Debian's makensis. A per-user install: no administrator rights, the game in
; %LOCALAPPDATA%\Programs\Gwa, a Start menu entry, and an uninstaller that
; Windows lists under its installed programs. "/S" installs silently.
; Defined on the command line: VERSION, STAGE (the folder of the files),
; OUTFILE.
; A 64-bit installer, like the game: it runs where the game runs, Wine's
; 64-bit loader included.
Target amd64-unicode
SetCompressor /SOLID lzma
Name "Gwa ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Gwa"
InstallDirRegKey HKCU "Software\Gwa" "InstallDir"
Icon "${STAGE}/gwa.ico"
UninstallIcon "${STAGE}/gwa.ico"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Gwa"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Gwa"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}/client.exe"
  File "${STAGE}/gwa.ico"
  File "${STAGE}/README.txt"
  SetOutPath "$INSTDIR\dat"
  File /r "${STAGE}/dat/*"
  ; The shortcut starts the game in its folder. No connection file comes with
  ; it: the first start asks for the server and keeps it in %LOCALAPPDATA%\gwa,
  ; and a connection file an older install left in the folder stays.
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Gwa"
  CreateShortcut "$SMPROGRAMS\Gwa\Gwa.lnk" "$INSTDIR\client.exe" "" "$INSTDIR\gwa.ico" 0
  CreateShortcut "$SMPROGRAMS\Gwa\Uninstall Gwa.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Gwa" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Gwa"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\gwa.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\client.exe"
  Delete "$INSTDIR\gwa.ico"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\connection"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$INSTDIR\dat"
  ; Screenshots the player took stay, and so does the folder holding them.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Gwa\Gwa.lnk"
  Delete "$SMPROGRAMS\Gwa\Uninstall Gwa.lnk"
  RMDir "$SMPROGRAMS\Gwa"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Gwa"
SectionEnd
