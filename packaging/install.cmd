@echo off
rem Registers Obrisk Audio Capture x64 (ObAudioCapture64.ax, the file beside this script).
rem Usage: install.cmd [/nopause]     Run it as administrator.
setlocal
set "MODULE=%~dp0ObAudioCapture64.ax"
set "REGSVR=%SystemRoot%\System32\regsvr32.exe"
rem A 32-bit command prompt sees the 32-bit regsvr32 there; the 64-bit one is in Sysnative.
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR=%SystemRoot%\Sysnative\regsvr32.exe"
set RESULT=0

echo Obrisk Audio Capture x64: installing
echo.

if not exist "%MODULE%" (
    echo ObAudioCapture64.ax was not found beside install.cmd, in %~dp0
    echo Unpack the whole zip file into one folder and run install.cmd from there.
    set RESULT=3
    goto :done
)

call :check_admin
if errorlevel 1 (
    echo This script needs administrator rights, and it does not have them.
    echo Nothing was changed. Right-click install.cmd and choose "Run as administrator".
    set RESULT=2
    goto :done
)

"%REGSVR%" /s "%MODULE%"
set RESULT=%ERRORLEVEL%
if "%RESULT%"=="0" goto :installed
if "%RESULT%"=="3" (
    echo Windows could not load ObAudioCapture64.ax. It needs 64-bit Windows; the file may
    echo also be damaged or blocked: unpack the zip again and retry.
) else if "%RESULT%"=="4" (
    echo ObAudioCapture64.ax is not a registrable module: the file is not the right one.
) else if "%RESULT%"=="5" (
    echo ObAudioCapture64.ax was loaded, but registering it failed, most likely because the
    echo registry could not be written. Run install.cmd as administrator and retry.
) else (
    echo regsvr32 failed with code %RESULT%. Nothing may have been registered.
)
echo Installation FAILED (code %RESULT%).
goto :done

:installed
echo Installation done. "Obrisk Audio Capture x64" is now an audio input device.
echo   - In your capture application, pick "Obrisk Audio Capture x64" as the microphone.
echo   - Lines 2 to 4: open the device's property page in the application (its
echo     "Properties" or "Settings" button), check the lines under "Filter Register"
echo     and apply; restart the application to see them.
echo   - Settings: ObAudioCapture.ini in this folder (iDebugLog=1 writes a diagnostic log
echo     ObAudioCap(YYYYMMDD-HHMMSS).txt beside the application's .exe).
echo Keep this folder where it is: Windows loads the module from here. To move or delete it,
echo run uninstall.cmd first.

:done
echo.
if /i not "%~1"=="/nopause" pause
exit /b %RESULT%

rem Errorlevel 0 when the script runs elevated. "net session" needs the Server service;
rem "fltmc" answers elsewhere, so either one saying yes is enough.
:check_admin
net session >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
fltmc >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
exit /b 1
