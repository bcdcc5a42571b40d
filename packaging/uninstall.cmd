@echo off
rem Unregisters Obrisk Audio Capture x64 (ObAudioCapture64.ax, the file beside this script):
rem line 1 and any of lines 2 to 4 that were added.
rem Usage: uninstall.cmd [/nopause]     Run it as administrator.
rem Exit code 0: removed; 2: no administrator rights; 3: the module is not beside the script or
rem cannot be loaded; 6: the device is registered from another folder (another copy), so
rem nothing was changed; else regsvr32's code.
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

rem The module's unregistration removes the device whatever file it is registered from: a
rem copy registered from another folder (by the setup program, or from another zip) is left
rem alone.
call :registered_module
if not defined REGISTERED goto :unregister
if /i "%REGISTERED%"=="%MODULE%" goto :unregister
echo Obrisk Audio Capture x64 is registered from another folder, as
echo   "%REGISTERED%"
echo The copy in this folder is not the registered one, so nothing was changed. To remove
echo the device, run the uninstaller of that copy (uninstall.exe or uninstall.cmd there).
set RESULT=6
goto :done

:unregister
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

rem REGISTERED = the module file that line 1's class names in the 64-bit registry view, or
rem nothing. reg prints the value as "    (Default)    REG_SZ    C:\...": the text after REG_SZ.
:registered_module
set "REGISTERED="
for /f "delims=" %%l in ('reg query "HKLM\Software\Classes\CLSID\{7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8}\InprocServer32" /ve /reg:64 2^>nul') do call :value_line "%%l"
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
