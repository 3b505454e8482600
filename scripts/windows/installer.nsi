; The Windows installer of the conciliador, in Spanish, built with Debian's
; NSIS by scripts/build_windows.sh:
;
;   makensis -DVERSION=x.y.z -DPACKAGE_DIR=build-windows/package/conciliador \
;            -DOUT_FILE=build-windows/conciliador-x.y.z-instalador.exe scripts/windows/installer.nsi
;
; Per user by default (%LOCALAPPDATA%\Programs\Conciliador, no administrator
; rights); an administrator may choose all users (Program Files). Installs
; the files of the portable package, a Start-menu and a desktop shortcut,
; the ".conciliacion" file type (the program's own, for the same users) and
; an uninstaller listed among the installed programs. Installing over an
; earlier version replaces the program's files only. The saved sessions live
; in the user's data folder (%LOCALAPPDATA%\conciliador), which neither the
; installer nor the uninstaller touches unless the user asks to delete them.
;
; Silent use: instalador.exe /S [/AllUsers] [/D=FOLDER]
;             desinstalar.exe /S  (keeps the saved sessions)

Unicode true
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit part
; runs it).
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | PACKAGE_DIR | OUT_FILE
  !error "VERSION, PACKAGE_DIR and OUT_FILE must be given with -D"
!endif

!define PRODUCT "Conciliador contable y bancario"
!define SHORT_NAME "Conciliador"
!define PUBLISHER "Tarvello"
!define PROG_ID "Conciliador.Conciliacion"
!define FILE_EXT ".conciliacion"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Conciliador"
!define SETTINGS_KEY "Software\Tarvello\Conciliador"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalador del ${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

; Per user unless an administrator chooses otherwise; the mode and folder of
; an earlier installation are read back from the registry.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${SHORT_NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "Carpeta"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "Modo"
!define MULTIUSER_INIT_TEXT_ADMINREQUIRED "Para instalar el ${PRODUCT} para todos los usuarios hacen falta permisos de administrador."
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "Su usuario no tiene permisos para instalar el ${PRODUCT} para todos los usuarios de esta computadora. Ejecute el instalador sin /AllUsers para instalarlo solo para usted."
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP "Elija si instala el ${PRODUCT} solo para usted (no hacen falta permisos de administrador) o para todos los usuarios de esta computadora.$\r$\n$\r$\nCada usuario guarda sus conciliaciones en su propia carpeta de datos.$(^ClickNext)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "Solo para mí (recomendado)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "Para todos los usuarios de esta computadora"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${PACKAGE_DIR}\app_icon.ico"
!define MUI_UNICON "${PACKAGE_DIR}\app_icon.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Este asistente instala el ${PRODUCT} ${VERSION} en esta computadora.$\r$\n$\r$\nSi ya tiene instalada una versión anterior, se reemplaza por esta: las conciliaciones guardadas se conservan.$\r$\n$\r$\nCierre el conciliador antes de seguir si está abierto.$\r$\n$\r$\n$_CLICK"
!define MUI_FINISHPAGE_RUN "$INSTDIR\conciliador.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir el conciliador ahora"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LEEME.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Ver las instrucciones (LEEME.txt)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SpanishInternational"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

; A program that runs cannot be replaced or removed: Windows keeps its .exe
; from being written. The user is asked to close it; a silent run ends with
; an error instead, leaving everything as it was.
!macro REQUIRE_CLOSED PREFIX
Function ${PREFIX}require_closed
  ${If} ${FileExists} "$INSTDIR\conciliador.exe"
    retry:
    ClearErrors
    FileOpen $0 "$INSTDIR\conciliador.exe" a
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "El conciliador está abierto.$\r$\n$\r$\nCiérrelo (use «Salir» en su página, o cierre su ventana negra) y elija Reintentar. Lo hecho queda guardado." \
        /SD IDCANCEL IDRETRY retry
      SetErrorLevel 3
      Quit
    ${EndIf}
    FileClose $0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro REQUIRE_CLOSED ""
!insertmacro REQUIRE_CLOSED "un."

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Programa" SEC_PROGRAM
  SectionIn RO
  Call require_closed
  ; An earlier version's page files go first, so that none it had and this
  ; one has not is left behind. The program's own files are replaced.
  RMDir /r "$INSTDIR\static"
  SetOutPath "$INSTDIR"
  File "${PACKAGE_DIR}\conciliador.exe"
  File "${PACKAGE_DIR}\app_icon.ico"
  File "${PACKAGE_DIR}\LEEME.txt"
  File "${PACKAGE_DIR}\Mayor_Contable_Ejemplo.xlsx"
  File "${PACKAGE_DIR}\Extracto_Bancario_Ejemplo.xlsx"
  SetOutPath "$INSTDIR\static"
  File /r "${PACKAGE_DIR}\static\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\desinstalar.exe"

  CreateShortCut "$SMPROGRAMS\${SHORT_NAME}.lnk" "$INSTDIR\conciliador.exe" "" "$INSTDIR\app_icon.ico" 0 \
    SW_SHOWNORMAL "" "${PRODUCT}"

  ; The file type of saved sessions: a double click opens the program (or
  ; reaches the running one) with the file.
  WriteRegStr SHCTX "Software\Classes\${FILE_EXT}" "" "${PROG_ID}"
  WriteRegStr SHCTX "Software\Classes\${FILE_EXT}" "Content Type" "application/x-conciliacion"
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}" "" "Conciliación guardada"
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}\DefaultIcon" "" "$INSTDIR\conciliador.exe,0"
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}\shell" "" "open"
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}\shell\open" "" "Abrir con el conciliador"
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}\shell\open\command" "" '"$INSTDIR\conciliador.exe" "%1"'
  ; SHCNE_ASSOCCHANGED: Explorer shows the new icon at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; Where and how it is installed, for an update and for the uninstaller.
  WriteRegStr SHCTX "${SETTINGS_KEY}" "Carpeta" "$INSTDIR"
  WriteRegStr SHCTX "${SETTINGS_KEY}" "Modo" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${SETTINGS_KEY}" "Version" "${VERSION}"

  ; The entry of "Aplicaciones instaladas".
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\conciliador.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Acceso directo en el escritorio" SEC_DESKTOP
  CreateShortCut "$DESKTOP\${SHORT_NAME}.lnk" "$INSTDIR\conciliador.exe" "" "$INSTDIR\app_icon.ico" 0 \
    SW_SHOWNORMAL "" "${PRODUCT}"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_PROGRAM} "El programa, la página que muestra el navegador, los libros de ejemplo y el acceso directo del menú Inicio."
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_DESKTOP} "Un ícono del conciliador en el escritorio."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  Call un.require_closed
  Delete "$SMPROGRAMS\${SHORT_NAME}.lnk"
  Delete "$DESKTOP\${SHORT_NAME}.lnk"

  ; The file type goes only while it still names this program.
  ReadRegStr $0 SHCTX "Software\Classes\${FILE_EXT}" ""
  ${If} $0 == "${PROG_ID}"
    DeleteRegKey SHCTX "Software\Classes\${FILE_EXT}"
  ${EndIf}
  DeleteRegKey SHCTX "Software\Classes\${PROG_ID}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${SETTINGS_KEY}"
  DeleteRegKey /ifempty SHCTX "Software\Tarvello"

  RMDir /r "$INSTDIR\static"
  Delete "$INSTDIR\conciliador.exe"
  Delete "$INSTDIR\app_icon.ico"
  Delete "$INSTDIR\LEEME.txt"
  Delete "$INSTDIR\Mayor_Contable_Ejemplo.xlsx"
  Delete "$INSTDIR\Extracto_Bancario_Ejemplo.xlsx"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"

  ; The saved sessions are the user's work: kept unless the user says to
  ; delete them (and always kept by a silent uninstall).
  SetShellVarContext current
  StrCpy $1 "$LOCALAPPDATA\conciliador"
  ${If} ${FileExists} "$1\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "¿Borrar también las conciliaciones guardadas?$\r$\n$\r$\nEstán en $1. Si elige «No» se conservan, y una nueva instalación las vuelve a ofrecer." \
      /SD IDNO IDNO keep_sessions
    RMDir /r "$1"
    keep_sessions:
  ${EndIf}
SectionEnd
