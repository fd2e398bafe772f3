@echo off
rem A double-click on a program opens a window that closes when it ends;
rem this opens a console in the programs' folder, which stays open.
cd /d "%~dp0"
echo Type a program's name and Enter, e.g. vowel_ratio.exe (income_search, top_average, digit_count, vowel_ratio, wallis_pi, euler_sum, euler_float); exit closes the console.
cmd /k
