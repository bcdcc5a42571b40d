; The setup program of Obrisk Audio Capture x64: copies the two modules (for 64-bit and for
; 32-bit applications) and their companions into one folder, registers each module in its own
; registry view and enters itself in the system's list of installed programs.
; Built by tools/package/package.sh from a staged package folder:
;   makensis -DOB_VERSION=4.11 -DOB_STAGE=DIR -DOB_FILE_LIST=FILE.nsh -DOB_OUTFILE=SETUP.exe setup.nsi
; OB_FILE_LIST defines OB_PLAIN_FILES, the files copied as they are (README and programs).
;
; Exit codes of the setup program: 0 installed, 1 cancelled by the user, 2 no administrator
; rights, 3 Windows could not load a module, 4 a module cannot be registered (a wrong file),
; 5 registering failed, 6 a file is in use or could not be written.
; Of the uninstaller: 0 removed, 2 no administrator rights, 3010 removed, but a file that was
; in use goes only when Windows restarts.
; Every failure is also written to standard error, for scripts that run the program silently.
; A failed run leaves the machine as it found it: before changing anything it keeps a copy of
; every file it replaces and of every registry key it may write, and puts them back.

!ifndef OB_VERSION | OB_STAGE | OB_FILE_LIST | OB_OUTFILE
    !error "define OB_VERSION, OB_STAGE, OB_FILE_LIST and OB_OUTFILE (see tools/package/package.sh)"
!endif

; A 64-bit setup program and uninstaller: they see the 64-bit registry and system folder
; (64-bit Windows is needed: the 32-bit module serves 32-bit applications there). Each module is
; registered by the regsvr32 of its own bitness, which writes its own registry view.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define OB_NAME "Obrisk Audio Capture x64"
!define OB_PUBLISHER "Obrisk"
!define OB_MODULE64 "ObAudioCapture64.ax"
!define OB_MODULE32 "ObAudioCapture32.ax"
!define OB_SETTINGS "ObAudioCapture.ini"
!define OB_UNINSTALLER "uninstall.exe"
!define OB_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ObriskAudioCapture64"
!define OB_REGSVR64 "$SYSDIR\regsvr32.exe"
!define OB_REGSVR32 "$WINDIR\SysWOW64\regsvr32.exe"

Name "${OB_NAME} ${OB_VERSION}"
OutFile "${OB_OUTFILE}"
InstallDir "$PROGRAMFILES64\Obrisk Audio Capture"
; A reinstall or an upgrade goes where the installed copy is.
InstallDirRegKey HKLM "${OB_UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "Obrisk Audio Capture ${OB_VERSION}"

VIProductVersion "${OB_VERSION}.0.0"
VIAddVersionKey "ProductName" "Obrisk Audio Capture"
VIAddVersionKey "FileDescription" "${OB_NAME} setup"
VIAddVersionKey "FileVersion" "${OB_VERSION}"
VIAddVersionKey "ProductVersion" "${OB_VERSION}"
VIAddVersionKey "LegalCopyright" "${OB_PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${OB_FILE_LIST}"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-Windows.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README-Windows.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The registration as each module's DllRegisterServer and the control interface's line commands
; write it, in the module's own registry view (identifiers and names:
; include/obaudio/line_table.cpp). The two arguments after ACTION are handed on to it, before
; the line's class identifier and friendly name.
!define OB_CLASSES "Software\Classes\CLSID"
!define OB_FILTERS_CATEGORY "{083863F1-70DE-11D0-BD40-00A0C911CE86}"
!define OB_AUDIO_INPUT_CATEGORY "{33D9A762-90C8-11D0-BD43-00A0C911CE86}"
!define OB_PAGE_CLASS "{BD63492C-0564-44BE-94B5-DE5F53EEE4B7}"
!define OB_LINE1_CLASS "{7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8}"
!macro OB_FOR_EACH_LINE ACTION ARG1 ARG2
    !insertmacro ${ACTION} "${ARG1}" "${ARG2}" "${OB_LINE1_CLASS}" "${OB_NAME}"
    !insertmacro ${ACTION} "${ARG1}" "${ARG2}" "{B299799F-E425-4C11-B7D5-7DEF3BFF2FF7}" "${OB_NAME} (Line:2)"
    !insertmacro ${ACTION} "${ARG1}" "${ARG2}" "{295C008E-5848-4897-B1A3-0F45BC8FF642}" "${OB_NAME} (Line:3)"
    !insertmacro ${ACTION} "${ARG1}" "${ARG2}" "{5E2298F8-BAD9-449F-B293-72B0AFAE24D1}" "${OB_NAME} (Line:4)"
!macroend

; Every registry key that a run of the setup program may write, as ACTION VIEW PATH (under
; HKLM, VIEW 64 or 32): the keys of both modules' registrations, and the uninstall entry.
!macro OB_LINE_KEYS ACTION VIEW CLSID NAME
    !insertmacro ${ACTION} ${VIEW} "${OB_CLASSES}\${CLSID}"
    !insertmacro ${ACTION} ${VIEW} "${OB_CLASSES}\${OB_FILTERS_CATEGORY}\Instance\${CLSID}"
    !insertmacro ${ACTION} ${VIEW} "${OB_CLASSES}\${OB_AUDIO_INPUT_CATEGORY}\Instance\${NAME}"
!macroend
!macro OB_REGISTRATION_KEYS ACTION VIEW
    !insertmacro ${ACTION} ${VIEW} "${OB_CLASSES}\${OB_PAGE_CLASS}"
    !insertmacro OB_FOR_EACH_LINE OB_LINE_KEYS ${ACTION} ${VIEW}
!macroend
!macro OB_SETUP_KEYS ACTION
    !insertmacro OB_REGISTRATION_KEYS ${ACTION} 64
    !insertmacro OB_REGISTRATION_KEYS ${ACTION} 32
    !insertmacro ${ACTION} 64 "${OB_UNINSTALL_KEY}"
!macroend

; The two modules.
!macro OB_MODULES ACTION
    !insertmacro ${ACTION} "${OB_MODULE64}"
    !insertmacro ${ACTION} "${OB_MODULE32}"
!macroend

; Every file that a run of the setup program may write into the folder.
!macro OB_SETUP_FILES ACTION
    !insertmacro OB_MODULES ${ACTION}
    !insertmacro OB_PLAIN_FILES ${ACTION}
    !insertmacro ${ACTION} "${OB_SETTINGS}"
    !insertmacro ${ACTION} "${OB_UNINSTALLER}"
!macroend

; The copies of a run's registry keys, while it runs (HKLM, 64-bit view). The setup program
; sees the registry through the System plugin's calls where NSIS has no instruction: copying
; a key with its subkeys and binary values (the filter mapper's FilterData).
!define OB_UNDO_KEY "Software\Obrisk Audio Capture x64 setup undo"
; HKEY_LOCAL_MACHINE, sign-extended as a 64-bit handle.
!define OB_HKLM -2147483646
!define OB_KEY_READ 0x20019
!define OB_KEY_ALL_ACCESS 0xF003F
!define OB_KEY_WOW64_64KEY 0x100
!define OB_KEY_WOW64_32KEY 0x200

; Functions that the setup program and the uninstaller both need (NSIS keeps the uninstaller's
; functions apart, under the "un." prefix).
!macro OB_SHARED_FUNCTIONS UN

; Tells the message on the stack: in the details list and on standard error.
Function ${UN}ObTell
    Exch $0
    Push $1
    Push $2
    DetailPrint "$0"
    System::Call 'kernel32::GetStdHandle(i -12) p.r1'
    StrCpy $0 "$0$\r$\n"
    ; The length in bytes of the text in the ANSI code page it is written in.
    System::Call 'kernel32::lstrlenA(m r0) i.r2'
    System::Call 'kernel32::WriteFile(p r1, m r0, i r2, *i .r2, p 0)'
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Quits with exit code 2 unless the program runs with administrator rights, before anything is
; changed. OB_PRETEND_NOT_ADMIN makes it refuse as without them (for the tests).
Function ${UN}ObCheckAdmin
    UserInfo::GetAccountType
    Pop $0
    ReadEnvStr $1 OB_PRETEND_NOT_ADMIN
    ${If} $0 != "Admin"
    ${OrIf} $1 != ""
        StrCpy $0 "${OB_NAME}: this program needs administrator rights, and it does not have them. Nothing was changed. Right-click it and choose $\"Run as administrator$\"."
        Push $0
        Call ${UN}ObTell
        MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

; Pushes 1 when the two files on the stack (pushed first and second) have the same bytes, else 0.
Function ${UN}ObFilesEqual
    Exch $1
    Exch
    Exch $0
    Push $2
    Push $3
    Push $4
    Push $5
    StrCpy $5 0
    ClearErrors
    FileOpen $2 "$0" r
    ${IfNot} ${Errors}
        FileOpen $3 "$1" r
        ${IfNot} ${Errors}
            ${Do}
                FileReadByte $2 $4
                ${If} ${Errors}
                    ; The first file ended: equal when the second ends there too.
                    ClearErrors
                    FileReadByte $3 $4
                    ${If} ${Errors}
                        StrCpy $5 1
                    ${EndIf}
                    ${Break}
                ${EndIf}
                FileReadByte $3 $0
                ${IfThen} ${Errors} ${|} ${Break} ${|}
            ${LoopWhile} $4 = $0
            FileClose $3
        ${EndIf}
        FileClose $2
    ${EndIf}
    ClearErrors
    StrCpy $0 $5
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Exch
    Pop $1
    Exch $0
FunctionEnd

; Pushes 1 when the settings file in the folder is the sample this program carries, unchanged.
Function ${UN}ObSettingsUnchanged
    InitPluginsDir
    File "/oname=$PLUGINSDIR\sample.ini" "${OB_STAGE}\${OB_SETTINGS}"
    Push "$INSTDIR\${OB_SETTINGS}"
    Push "$PLUGINSDIR\sample.ini"
    Call ${UN}ObFilesEqual
FunctionEnd

!macroend

!insertmacro OB_SHARED_FUNCTIONS ""
!insertmacro OB_SHARED_FUNCTIONS "un."

; Actions on the names of OB_PLAIN_FILES and the modules.
!macro OB_CHECK_FREE NAME
    ; A file that a running program holds (a loaded module, a running tool) cannot be opened
    ; for writing: stop before anything is replaced.
    ${If} ${FileExists} "$INSTDIR\${NAME}"
        ClearErrors
        FileOpen $0 "$INSTDIR\${NAME}" a
        ${If} ${Errors}
            !insertmacro OB_FAIL 6 "${NAME} in $INSTDIR is in use or cannot be written. Close the applications that use ${OB_NAME} (and its tools), then run the setup program again. Nothing was changed."
        ${EndIf}
        FileClose $0
    ${EndIf}
!macroend

!macro OB_INSTALL_FILE NAME
    ClearErrors
    File "${OB_STAGE}\${NAME}"
    ${If} ${Errors}
        !insertmacro OB_FAIL_UNDO 6 "${NAME} could not be written into $INSTDIR. Nothing was installed."
    ${EndIf}
!macroend

!macro OB_DELETE_FILE NAME
    Delete /REBOOTOK "$INSTDIR\${NAME}"
!macroend

; Ends the installation with an exit code and a message in plain words.
!macro OB_FAIL CODE TEXT
    Push "${TEXT}"
    Call ObTell
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
    SetErrorLevel ${CODE}
    Abort
!macroend

; The same, after putting back what this run changed.
!macro OB_FAIL_UNDO CODE TEXT
    Call ObUndoInstall
    !insertmacro OB_FAIL ${CODE} "${TEXT}"
!macroend

Function .onInit
    Call ObCheckAdmin
FunctionEnd

Function un.onInit
    Call un.ObCheckAdmin
FunctionEnd

; What a run changes, kept before it changes anything and put back when it fails: the files it
; would replace (in $PLUGINSDIR, which goes when the program ends) and the registry keys it may
; write (under OB_UNDO_KEY, which goes when the run ends). A key or a file that was not there
; before is removed.
Var FolderExisted
Var UndoView
Var UndoPath
Var UndoFile

; $0 = the registry view flag of view $UndoView (64 or 32).
!macro OB_VIEW_FLAG
    ${If} $UndoView == 32
        StrCpy $0 ${OB_KEY_WOW64_32KEY}
    ${Else}
        StrCpy $0 ${OB_KEY_WOW64_64KEY}
    ${EndIf}
!macroend

; Copies the key in $1 (view flag $2) with its values and subkeys onto the key in $3 (view flag
; $4), which it creates. $0 = 0 when copied, 2 (ERROR_FILE_NOT_FOUND) when there is no such
; key, else the Win32 error.
Function ObCopyKey
    Push $5
    Push $6
    IntOp $0 ${OB_KEY_READ} | $2
    System::Call 'advapi32::RegOpenKeyExW(p ${OB_HKLM}, w r1, i 0, i r0, *p .r5) i .r0'
    ${If} $0 = 0
        IntOp $0 ${OB_KEY_ALL_ACCESS} | $4
        System::Call 'advapi32::RegCreateKeyExW(p ${OB_HKLM}, w r3, i 0, p 0, i 0, i r0, p 0, *p .r6, p 0) i .r0'
        ${If} $0 = 0
            System::Call 'advapi32::RegCopyTreeW(p r5, p 0, p r6) i .r0'
            System::Call 'advapi32::RegCloseKey(p r6)'
        ${EndIf}
        System::Call 'advapi32::RegCloseKey(p r5)'
    ${EndIf}
    Pop $6
    Pop $5
FunctionEnd

; Keeps a copy of HKLM\$UndoPath of view $UndoView, when there is one. Sets the error flag
; when the copy fails.
Function ObKeepKey
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    !insertmacro OB_VIEW_FLAG
    StrCpy $1 $UndoPath
    StrCpy $2 $0
    StrCpy $3 "${OB_UNDO_KEY}\$UndoView\$UndoPath"
    StrCpy $4 ${OB_KEY_WOW64_64KEY}
    Call ObCopyKey
    ${If} $0 <> 0
    ${AndIf} $0 <> 2
        DetailPrint "HKLM\$UndoPath could not be copied (error $0)."
        SetErrors
    ${EndIf}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Puts HKLM\$UndoPath back as it was: removes it, and copies back the copy kept of it. The
; caller has set the registry view for DeleteRegKey.
Function ObRestoreKey
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    DeleteRegKey HKLM "$UndoPath"
    !insertmacro OB_VIEW_FLAG
    StrCpy $1 "${OB_UNDO_KEY}\$UndoView\$UndoPath"
    StrCpy $2 ${OB_KEY_WOW64_64KEY}
    StrCpy $3 $UndoPath
    StrCpy $4 $0
    Call ObCopyKey
    ${If} $0 <> 0
    ${AndIf} $0 <> 2
        Push "HKLM\$UndoPath could not be put back as it was (error $0)."
        Call ObTell
    ${EndIf}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

!macro OB_KEEP_KEY VIEW PATH
    StrCpy $UndoView ${VIEW}
    StrCpy $UndoPath "${PATH}"
    Call ObKeepKey
!macroend

!macro OB_RESTORE_KEY VIEW PATH
    SetRegView ${VIEW}
    StrCpy $UndoView ${VIEW}
    StrCpy $UndoPath "${PATH}"
    Call ObRestoreKey
!macroend

; Keeps a copy of $INSTDIR\$UndoFile, when there is one. Sets the error flag when the copy fails.
Function ObKeepFile
    Push $0
    ${If} ${FileExists} "$INSTDIR\$UndoFile"
        System::Call 'kernel32::CopyFileW(w "$INSTDIR\$UndoFile", w "$PLUGINSDIR\undo\$UndoFile", i 0) i .r0'
        ${If} $0 = 0
            DetailPrint "$INSTDIR\$UndoFile could not be copied."
            SetErrors
        ${EndIf}
    ${EndIf}
    Pop $0
FunctionEnd

; Puts $INSTDIR\$UndoFile back as it was: the copy kept of it, or no file.
Function ObRestoreFile
    Push $0
    ${If} ${FileExists} "$PLUGINSDIR\undo\$UndoFile"
        System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\undo\$UndoFile", w "$INSTDIR\$UndoFile", i 0) i .r0'
        ${If} $0 = 0
            Push "$INSTDIR\$UndoFile could not be put back as it was."
            Call ObTell
        ${EndIf}
    ${Else}
        Delete "$INSTDIR\$UndoFile"
    ${EndIf}
    Pop $0
FunctionEnd

!macro OB_KEEP_FILE NAME
    StrCpy $UndoFile "${NAME}"
    Call ObKeepFile
!macroend

!macro OB_RESTORE_FILE NAME
    StrCpy $UndoFile "${NAME}"
    Call ObRestoreFile
!macroend

; Before the first change.
Function ObKeepState
    InitPluginsDir
    CreateDirectory "$PLUGINSDIR\undo"
    ; A copy left by a run that was cut off describes a state that is gone.
    SetRegView 64
    DeleteRegKey HKLM "${OB_UNDO_KEY}"
    ClearErrors
    !insertmacro OB_SETUP_KEYS OB_KEEP_KEY
    !insertmacro OB_SETUP_FILES OB_KEEP_FILE
    ${If} ${Errors}
        DeleteRegKey HKLM "${OB_UNDO_KEY}"
        !insertmacro OB_FAIL 6 "The setup program could not keep a copy of what it would replace, so it cannot undo a failure. Nothing was changed."
    ${EndIf}
FunctionEnd

; After a failure: the files, the registration and the uninstall entry as they were before the
; run (an earlier installation stays installed), and the folder gone if this run created it.
Function ObUndoInstall
    !insertmacro OB_SETUP_FILES OB_RESTORE_FILE
    !insertmacro OB_SETUP_KEYS OB_RESTORE_KEY
    SetRegView 64
    DeleteRegKey HKLM "${OB_UNDO_KEY}"
    ${If} $FolderExisted != 1
        ; The folder is this process's working folder since SetOutPath, which would keep it.
        SetOutPath "$TEMP"
        RMDir "$INSTDIR"
    ${EndIf}
FunctionEnd

; The sample settings file, unless the folder holds one the user changed.
Function ObInstallSettings
    ${If} ${FileExists} "$INSTDIR\${OB_SETTINGS}"
        Call ObSettingsUnchanged
        Pop $0
        ${If} $0 != 1
            DetailPrint "Kept your settings file $INSTDIR\${OB_SETTINGS}."
            Return
        ${EndIf}
    ${EndIf}
    !insertmacro OB_INSTALL_FILE "${OB_SETTINGS}"
FunctionEnd

; Registers MODULE with REGSVR, the regsvr32 of its bitness.
!macro OB_REGISTER_MODULE MODULE REGSVR
    ClearErrors
    ExecWait '"${REGSVR}" /s "$INSTDIR\${MODULE}"' $0
    ${If} ${Errors}
        !insertmacro OB_FAIL_UNDO 5 "${REGSVR} could not be started, so ${MODULE} was not registered. Nothing was installed."
    ${ElseIf} $0 == 3
        !insertmacro OB_FAIL_UNDO 3 "Windows could not load ${MODULE}, so it could not be registered. The setup program is probably damaged: download it again and retry. Nothing was installed."
    ${ElseIf} $0 == 4
        !insertmacro OB_FAIL_UNDO 4 "${MODULE} is not a module that can be registered: the setup program holds a wrong file. Nothing was installed."
    ${ElseIf} $0 == 5
        !insertmacro OB_FAIL_UNDO 5 "${MODULE} was loaded, but registering it failed, most likely because the registry could not be written. Nothing was installed."
    ${ElseIf} $0 != 0
        !insertmacro OB_FAIL_UNDO 5 "regsvr32 failed with code $0, so ${MODULE} was not registered. Nothing was installed."
    ${EndIf}
!macroend

Function ObRegisterModules
    !insertmacro OB_REGISTER_MODULE "${OB_MODULE64}" "${OB_REGSVR64}"
    !insertmacro OB_REGISTER_MODULE "${OB_MODULE32}" "${OB_REGSVR32}"
    DetailPrint "Registered $\"${OB_NAME}$\" as an audio input device for 64-bit and 32-bit applications."
FunctionEnd

Function ObWriteUninstallEntry
    ${GetSize} "$INSTDIR" "/S=0K" $3 $1 $2
    ClearErrors
    WriteRegStr HKLM "${OB_UNINSTALL_KEY}" "DisplayName" "${OB_NAME}"
    WriteRegStr HKLM "${OB_UNINSTALL_KEY}" "DisplayVersion" "${OB_VERSION}"
    WriteRegStr HKLM "${OB_UNINSTALL_KEY}" "Publisher" "${OB_PUBLISHER}"
    WriteRegStr HKLM "${OB_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${OB_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${OB_UNINSTALLER}"'
    WriteRegStr HKLM "${OB_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${OB_UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${OB_UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${OB_UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${OB_UNINSTALL_KEY}" "EstimatedSize" $3
    ${If} ${Errors}
        !insertmacro OB_FAIL_UNDO 5 "The entry in the list of installed programs could not be written. Nothing was installed."
    ${EndIf}
FunctionEnd

Section "Install"
    StrCpy $FolderExisted 0
    ${IfThen} ${FileExists} "$INSTDIR\*.*" ${|} StrCpy $FolderExisted 1 ${|}
    ClearErrors
    SetOutPath "$INSTDIR"
    ${If} ${Errors}
        !insertmacro OB_FAIL 6 "The folder $INSTDIR could not be created. Nothing was installed."
    ${EndIf}
    !insertmacro OB_MODULES OB_CHECK_FREE
    !insertmacro OB_PLAIN_FILES OB_CHECK_FREE
    Call ObKeepState
    ; A file that cannot be written fails the installation instead of asking.
    SetOverwrite try
    !insertmacro OB_MODULES OB_INSTALL_FILE
    !insertmacro OB_PLAIN_FILES OB_INSTALL_FILE
    Call ObInstallSettings
    ClearErrors
    WriteUninstaller "$INSTDIR\${OB_UNINSTALLER}"
    ${If} ${Errors}
        !insertmacro OB_FAIL_UNDO 6 "The uninstaller could not be written into $INSTDIR. Nothing was installed."
    ${EndIf}
    Call ObRegisterModules
    Call ObWriteUninstallEntry
    SetRegView 64
    DeleteRegKey HKLM "${OB_UNDO_KEY}"
SectionEnd

; A settings file the user changed stays when asked to (the default when silent), and goes with
; /REMOVESETTINGS; the unchanged sample always goes.
Function un.ObRemoveSettings
    ${IfNot} ${FileExists} "$INSTDIR\${OB_SETTINGS}"
        Return
    ${EndIf}
    Call un.ObSettingsUnchanged
    Pop $0
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/REMOVESETTINGS" $2
    ${If} $0 == 1
    ${OrIfNot} ${Errors}
        Delete "$INSTDIR\${OB_SETTINGS}"
        Return
    ${EndIf}
    MessageBox MB_YESNO|MB_ICONQUESTION "You changed the settings file ${OB_SETTINGS}. Keep it?$\r$\n$\r$\nYes keeps it in $INSTDIR for a later installation; No deletes it." /SD IDYES IDYES keep
    Delete "$INSTDIR\${OB_SETTINGS}"
    Return
keep:
    DetailPrint "Kept your settings file $INSTDIR\${OB_SETTINGS}."
FunctionEnd

; The registration of this folder's module in one registry view (set by the caller): what
; names another file (a copy installed elsewhere, as the zip's install.cmd does) stays.
Var ModuleHere
Var Regsvr32Here

; A line's class key and its entries in both categories, when the class is this folder's
; module's. The audio input entry is named by the line's friendly name, so it goes only when it
; names this line's class.
!macro OB_FORGET_LINE UNUSED1 UNUSED2 CLSID NAME
    ReadRegStr $0 HKLM "${OB_CLASSES}\${CLSID}\InprocServer32" ""
    ${If} $0 == $ModuleHere
        DeleteRegKey HKLM "${OB_CLASSES}\${CLSID}"
        DeleteRegKey HKLM "${OB_CLASSES}\${OB_FILTERS_CATEGORY}\Instance\${CLSID}"
        ReadRegStr $0 HKLM "${OB_CLASSES}\${OB_AUDIO_INPUT_CATEGORY}\Instance\${NAME}" "CLSID"
        ${If} $0 == "${CLSID}"
            DeleteRegKey HKLM "${OB_CLASSES}\${OB_AUDIO_INPUT_CATEGORY}\Instance\${NAME}"
        ${EndIf}
    ${EndIf}
!macroend

; Removes $ModuleHere's registration: through its own DllUnregisterServer with $Regsvr32Here
; (which removes lines 2 to 4 too), then directly, for a module file that is missing or cannot
; be loaded any more. Paths compare without regard to case, as Windows names files.
Function un.ObRemoveViewRegistration
    ReadRegStr $0 HKLM "${OB_CLASSES}\${OB_LINE1_CLASS}\InprocServer32" ""
    ${If} $0 == ""
        ; Nothing registered here; what is left of lines 2 to 4 is checked below.
    ${ElseIf} $0 != $ModuleHere
        DetailPrint "${OB_NAME} is registered from $0, another copy: its registration stays."
    ${ElseIf} ${FileExists} $ModuleHere
        ClearErrors
        ExecWait '"$Regsvr32Here" /u /s "$ModuleHere"' $0
        ${If} ${Errors}
            DetailPrint "regsvr32 could not be started; the registration is removed directly."
        ${ElseIf} $0 != 0
            DetailPrint "The module could not remove its registration (regsvr32 code $0); it is removed directly."
        ${EndIf}
    ${EndIf}
    !insertmacro OB_FOR_EACH_LINE OB_FORGET_LINE "" ""
    ReadRegStr $0 HKLM "${OB_CLASSES}\${OB_PAGE_CLASS}\InprocServer32" ""
    ${If} $0 == $ModuleHere
        DeleteRegKey HKLM "${OB_CLASSES}\${OB_PAGE_CLASS}"
    ${EndIf}
FunctionEnd

Function un.ObRemoveRegistration
    SetRegView 64
    StrCpy $ModuleHere "$INSTDIR\${OB_MODULE64}"
    StrCpy $Regsvr32Here "${OB_REGSVR64}"
    Call un.ObRemoveViewRegistration
    SetRegView 32
    StrCpy $ModuleHere "$INSTDIR\${OB_MODULE32}"
    StrCpy $Regsvr32Here "${OB_REGSVR32}"
    Call un.ObRemoveViewRegistration
    SetRegView 64
FunctionEnd

Section "Uninstall"
    Call un.ObRemoveRegistration
    ; After a reinstall into another folder, the entry is that installation's: an uninstaller
    ; left here removes only the files beside it.
    ReadRegStr $R0 HKLM "${OB_UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == ""
    ${OrIf} $R0 == $INSTDIR
        StrCpy $R1 1
    ${Else}
        StrCpy $R1 0
        DetailPrint "${OB_NAME} is installed in $R0 now; only the files in $INSTDIR are removed."
    ${EndIf}
    !insertmacro OB_MODULES OB_DELETE_FILE
    !insertmacro OB_PLAIN_FILES OB_DELETE_FILE
    Call un.ObRemoveSettings
    Delete "$INSTDIR\${OB_UNINSTALLER}"
    ${If} $R1 == 1
        DeleteRegKey HKLM "${OB_UNINSTALL_KEY}"
    ${EndIf}
    ; A copy of the registry kept by a setup program that was cut off.
    DeleteRegKey HKLM "${OB_UNDO_KEY}"
    ; Diagnostic logs are the applications' (they land beside their programs) and stay.
    ${If} ${RebootFlag}
        RMDir /REBOOTOK "$INSTDIR"
        Push "Some files in $INSTDIR are still in use; Windows removes them when it restarts."
        Call un.ObTell
        SetErrorLevel 3010
    ${Else}
        RMDir "$INSTDIR"
    ${EndIf}
SectionEnd
