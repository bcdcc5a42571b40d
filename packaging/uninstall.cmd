@echo off
rem Unregisters Obrisk Audio Capture x64 (ObAudioCapture64.ax and ObAudioCapture32.ax, the files
rem beside this script): line 1 and any of lines 2 to 4 that were added, for 64-bit and for
rem 32-bit applications.
rem Usage: uninstall.cmd [/nopause]     Run it as administrator.
rem Exit code 0: removed; 2: no administrator rights; 3: a module is not beside the script or
rem cannot be loaded; 6: the device is registered from another folder (another copy), so that
rem registration was left alone; else regsvr32's code for the module that failed.
setlocal
set "MODULE64=%~dp0ObAudioCapture64.ax"
set "MODULE32=%~dp0ObAudioCapture32.ax"
set "REGSVR64=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR64=%SystemRoot%\Sysnative\regsvr32.exe"
set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
set RESULT=0

echo Obrisk Audio Capture x64: removing
echo.

set MISSING=
if not exist "%MODULE32%" set MISSING=ObAudioCapture32.ax
if not exist "%MODULE64%" set MISSING=ObAudioCapture64.ax
if not defined MISSING goto :found
echo %MISSING% was not found beside uninstall.cmd, in "%~dp0"
echo Run uninstall.cmd from the folder that install.cmd was run from.
set RESULT=3
goto :done

:found
call :check_admin
if errorlevel 1 (
    echo This script needs administrator rights, and it does not have them.
    echo Nothing was changed. Right-click uninstall.cmd and choose "Run as administrator".
    set RESULT=2
    goto :done
)

call :unregister 64 "%MODULE64%" "%REGSVR64%"
call :unregister 32 "%MODULE32%" "%REGSVR32%"
if not "%RESULT%"=="0" goto :failed
echo Removal done. "Obrisk Audio Capture x64" and its lines 2 to 4 are no longer
echo audio input devices. Close capture applications that still use it; then this
echo folder can be deleted. Diagnostic logs, if any, stay beside the applications' .exe
echo files as ObAudioCap*.txt; delete them by hand.
goto :done
:failed
echo Removal FAILED (code %RESULT%).

:done
echo.
if /i not "%~1"=="/nopause" pause
exit /b %RESULT%

rem unregister BITS MODULE REGSVR: removes MODULE's registration from the BITS-bit registry view
rem with the regsvr32 of that bitness; RESULT keeps the first failure.
rem The module's unregistration removes the device whatever file it is registered from: a copy
rem registered from another folder (by the setup program, or from another zip) is left alone.
:unregister
call :registered_module %1
if not defined REGISTERED goto :run_regsvr
if /i "%REGISTERED%"=="%~2" goto :run_regsvr
echo For %1-bit applications, Obrisk Audio Capture x64 is registered from another folder, as
echo   "%REGISTERED%"
echo That is not the copy in this folder, so it was left alone. To remove it, run the
echo uninstaller of that copy (uninstall.exe or uninstall.cmd there).
if "%RESULT%"=="0" set RESULT=6
exit /b
:run_regsvr
if not exist "%~3" (
    echo %~3 was not found: %~nx2 needs 64-bit Windows.
    if "%RESULT%"=="0" set RESULT=3
    exit /b
)
"%~3" /u /s "%~2"
set CODE=%ERRORLEVEL%
if "%CODE%"=="0" exit /b
if "%RESULT%"=="0" set RESULT=%CODE%
if "%CODE%"=="3" (
    echo Windows could not load %~nx2, so nothing of it was removed.
) else if "%CODE%"=="5" (
    echo Removing %~nx2 reported a failure. Either it was not installed, so there is
    echo nothing to remove, or the registry could not be written: run as administrator.
) else (
    echo regsvr32 failed with code %CODE% for %~nx2.
)
exit /b

rem REGISTERED = the module file that line 1's class names in the BITS-bit registry view, or
rem nothing. reg prints the value as "    (Default)    REG_SZ    C:\...": the text after REG_SZ.
:registered_module
set "REGISTERED="
for /f "delims=" %%l in ('reg query "HKLM\Software\Classes\CLSID\{7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8}\InprocServer32" /ve /reg:%1 2^>nul') do call :value_line "%%l"
exit /b 0

:value_line
set "LINE=%~1"
if "%LINE:REG_SZ=%"=="%LINE%" exit /b 0
set "LINE=%LINE:*REG_SZ=%"
for /f "tokens=*" %%v in ("%LINE%") do set "REGISTERED=%%v"
exit /b 0

rem Errorlevel 0 when the script runs elevated ("net session" or "fltmc" succeeds).
:check_admin
net session >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
fltmc >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
exit /b 1
