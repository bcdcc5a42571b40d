@echo off
rem Registers Obrisk Audio Capture x64: ObAudioCapture64.ax for 64-bit applications and
rem ObAudioCapture32.ax for 32-bit ones, the files beside this script, each with the regsvr32
rem of its own bitness (64-bit Windows).
rem Usage: install.cmd [/nopause]     Run it as administrator.
rem Exit code 0: installed; 2: no administrator rights; 3: a module is not beside the script or
rem cannot be loaded; else regsvr32's code for the module that failed.
setlocal
set "MODULE64=%~dp0ObAudioCapture64.ax"
set "MODULE32=%~dp0ObAudioCapture32.ax"
set "REGSVR64=%SystemRoot%\System32\regsvr32.exe"
rem A 32-bit command prompt sees the 32-bit regsvr32 there; the 64-bit one is in Sysnative.
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR64=%SystemRoot%\Sysnative\regsvr32.exe"
set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
set RESULT=0

echo Obrisk Audio Capture x64: installing
echo.

set MISSING=
if not exist "%MODULE32%" set MISSING=ObAudioCapture32.ax
if not exist "%MODULE64%" set MISSING=ObAudioCapture64.ax
if not defined MISSING goto :found
echo %MISSING% was not found beside install.cmd, in "%~dp0"
echo Unpack the whole zip file into one folder and run install.cmd from there.
set RESULT=3
goto :done

:found

call :check_admin
if errorlevel 1 (
    echo This script needs administrator rights, and it does not have them.
    echo Nothing was changed. Right-click install.cmd and choose "Run as administrator".
    set RESULT=2
    goto :done
)

call :register "%MODULE64%" "%REGSVR64%"
if not "%RESULT%"=="0" goto :failed
call :register "%MODULE32%" "%REGSVR32%"
if "%RESULT%"=="0" goto :installed
echo ObAudioCapture64.ax stays registered: 64-bit applications can use the device, 32-bit
echo ones cannot. Run uninstall.cmd to remove it.
:failed
echo Installation FAILED (code %RESULT%).
goto :done

:installed
echo Installation done. "Obrisk Audio Capture x64" is now an audio input device for 64-bit
echo and 32-bit applications.
echo   - In your capture application, pick "Obrisk Audio Capture x64" as the microphone.
echo   - Lines 2 to 4: open the device's property page in the application (its
echo     "Properties" or "Settings" button), check the lines under "Filter Register"
echo     and apply; restart the application to see them.
echo   - Settings: ObAudioCapture.ini in this folder (iDebugLog=1 writes a diagnostic log
echo     ObAudioCap(YYYYMMDD-HHMMSS).txt beside the application's .exe).
echo Keep this folder where it is: Windows loads the modules from here. To move or delete it,
echo run uninstall.cmd first.

:done
echo.
if /i not "%~1"=="/nopause" pause
exit /b %RESULT%

rem register MODULE REGSVR: RESULT = regsvr32's exit code, and what it means said.
:register
if not exist "%~2" (
    echo %~2 was not found: %~nx1 needs 64-bit Windows.
    set RESULT=3
    exit /b
)
"%~2" /s "%~1"
set RESULT=%ERRORLEVEL%
if "%RESULT%"=="0" exit /b
if "%RESULT%"=="3" (
    echo Windows could not load %~nx1. It needs 64-bit Windows; the file may
    echo also be damaged or blocked: unpack the zip again and retry.
) else if "%RESULT%"=="4" (
    echo %~nx1 is not a registrable module: the file is not the right one.
) else if "%RESULT%"=="5" (
    echo %~nx1 was loaded, but registering it failed, most likely because the
    echo registry could not be written. Run install.cmd as administrator and retry.
) else (
    echo regsvr32 failed with code %RESULT% for %~nx1. Nothing may have been registered.
)
exit /b

rem Errorlevel 0 when the script runs elevated. "net session" needs the Server service;
rem "fltmc" answers elsewhere, so either one saying yes is enough.
:check_admin
net session >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
fltmc >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
exit /b 1
