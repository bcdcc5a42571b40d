@echo off
rem Unregisters Obrisk Audio Capture x64 (ObAudioCapture64.ax, the file beside this script):
rem line 1 and any of lines 2 to 4 that were added.
rem Usage: uninstall.cmd [/nopause]     Run it as administrator.
setlocal
set "MODULE=%~dp0ObAudioCapture64.ax"
set "REGSVR=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR=%SystemRoot%\Sysnative\regsvr32.exe"
set RESULT=0

echo Obrisk Audio Capture x64: removing
echo.

if not exist "%MODULE%" (
    echo ObAudioCapture64.ax was not found beside uninstall.cmd, in %~dp0
    echo Run uninstall.cmd from the folder that install.cmd was run from.
    set RESULT=3
    goto :done
)

call :check_admin
if errorlevel 1 (
    echo This script needs administrator rights, and it does not have them.
    echo Nothing was changed. Right-click uninstall.cmd and choose "Run as administrator".
    set RESULT=2
    goto :done
)

"%REGSVR%" /u /s "%MODULE%"
set RESULT=%ERRORLEVEL%
if "%RESULT%"=="0" (
    echo Removal done. "Obrisk Audio Capture x64" and its lines 2 to 4 are no longer
    echo audio input devices. Close capture applications that still use it; then this
    echo folder can be deleted. Diagnostic logs, if any, stay beside the applications' .exe
    echo files as ObAudioCap*.txt; delete them by hand.
    goto :done
)
if "%RESULT%"=="3" (
    echo Windows could not load ObAudioCapture64.ax, so nothing was removed.
) else if "%RESULT%"=="5" (
    echo Removing reported a failure. Either the device was not installed, so there is
    echo nothing to remove, or the registry could not be written: run as administrator.
) else (
    echo regsvr32 failed with code %RESULT%.
)
echo Removal FAILED (code %RESULT%).

:done
echo.
if /i not "%~1"=="/nopause" pause
exit /b %RESULT%

rem Errorlevel 0 when the script runs elevated ("net session" or "fltmc" succeeds).
:check_admin
net session >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
fltmc >nul 2>&1
if not errorlevel 1 if not defined OB_PRETEND_NOT_ADMIN exit /b 0
exit /b 1
