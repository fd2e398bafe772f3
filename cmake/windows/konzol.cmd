@echo off
rem A double-click on a program opens a window that closes when it ends;
rem this opens a console in the programs' folder, which stays open.
cd /d "%~dp0"
rem cmd reads each line of this file in the console's code page, so the
rem Hungarian greeting is written for each that has its letters, 852 and
rem 65001 (UTF-8), and without accents for the others.
for /f "tokens=2 delims=:" %%c in ('chcp') do set "konzol_cp=%%c"
set "konzol_cp=%konzol_cp: =%"
set "konzol_cp=%konzol_cp:.=%"
if "%konzol_cp%"=="852" goto cp852
if "%konzol_cp%"=="65001" goto utf8
echo Ird be egy program nevet, es nyomj Entert, peldaul: vowel_ratio.exe. Az exit bezarja a konzolt.
goto greeted
:cp852
echo ÷rd be egy program nevÇt, Çs nyomj Entert, pÇld†ul: vowel_ratio.exe. Az exit bez†rja a konzolt.
goto greeted
:utf8
echo √çrd be egy program nev√©t, √©s nyomj Entert, p√©ld√°ul: vowel_ratio.exe. Az exit bez√°rja a konzolt.
:greeted
set konzol_cp=
echo Type a program's name and Enter, e.g. vowel_ratio.exe (income_search, top_average, digit_count, vowel_ratio, wallis_pi, euler_sum, euler_float); exit closes the console.
cmd /k
