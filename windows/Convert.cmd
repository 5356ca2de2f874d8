@echo off
rem Converts the SYLK and DIF files dropped on it, each with its program
rem beside this file and --verbose, then waits for a key. Run from a
rem console, it converts the files named after it the same way.
setlocal DisableDelayedExpansion
set "programs=%~dp0"
set dropped=
set count=0
rem Explorer hands dropped files to a new cmd as cmd /c ""this file" NAMES",
rem quoting only the names with blanks: a name such as R&D.dif ends the
rem command at its &, and the arguments lose the rest. So, where the
rem command line names this file, the names are read from it as it stands,
rem never parsed as a command. Run from a console, the command line is the
rem console's, and the arguments are the names.
setlocal EnableDelayedExpansion
set "line=!cmdcmdline!"
if not defined line goto arguments
set "rest=!line:*%~nx0=!"
if "!rest!"=="!line!" goto arguments
rem Without the quote that ends this file's name and the one that ends the
rem line, each name kept in a variable of its own while delayed expansion
rem is off, so that a ! or % in it stays as it is.
set "rest=!rest:~1,-1!"
for %%f in (!rest!) do (
  for %%c in (!count!) do (
    endlocal
    set dropped=1
    set "name_%%c=%%~f"
    set /a count=%%c+1
    setlocal EnableDelayedExpansion
  )
)
set /a last=count-1
for /l %%i in (0,1,!last!) do (
  set "name=!name_%%i!"
  set "extension=!name:~-4!"
  call :convert
)
endlocal
goto done

:arguments
endlocal
if "%~1"=="" goto done
set /a count+=1
set "name=%~1"
set "extension=%~x1"
call :convert
shift
goto arguments

:done
if %count%==0 (
  echo Drop SYLK files ^(.syk, .slk^) or DIF files ^(.dif^) on Convert.cmd
  echo to convert each into an ASC table beside it.
)
pause
rem After a drop this cmd ends here, so that what Explorer's command line
rem holds after a & never runs. From a console, only this file ends.
if defined dropped exit
exit /b

rem Converts the file %name% with the program of its %extension%; each name
rem is used between quotes alone.
:convert
setlocal DisableDelayedExpansion
if /i "%extension%"==".syk" goto sylk
if /i "%extension%"==".slk" goto sylk
if /i "%extension%"==".dif" goto dif
echo "%name%" is neither SYLK nor DIF: save it from the spreadsheet as SYLK or DIF
exit /b
:sylk
"%programs%syk2asc.exe" --verbose "%name%"
exit /b
:dif
"%programs%dif2asc.exe" --verbose "%name%"
exit /b
