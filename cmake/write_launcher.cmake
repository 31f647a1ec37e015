# Writes the launcher at install time (included by the install rules of desktop_install.cmake): the
# template's last placeholder, the Exec line, becomes the installed program's full path, quoted as a
# desktop entry's Exec argument (", `, $ and \ escaped with a backslash, % doubled) and then escaped
# as a key-file string (backslashes doubled). Inputs: CORVANE_LAUNCHER_TEMPLATE, CORVANE_LAUNCHER_OUT
# and CORVANE_PROGRAM_PATH.
set(arg "${CORVANE_PROGRAM_PATH}")
string(REPLACE "\\" "\\\\" arg "${arg}")
string(REPLACE "\"" "\\\"" arg "${arg}")
string(REPLACE "`" "\\`" arg "${arg}")
string(REPLACE "$" "\\$" arg "${arg}")
string(REPLACE "%" "%%" arg "${arg}")
string(REPLACE "\\" "\\\\" arg "${arg}")
set(CORVANE_INSTALLED_EXEC "\"${arg}\"")
configure_file("${CORVANE_LAUNCHER_TEMPLATE}" "${CORVANE_LAUNCHER_OUT}" @ONLY)
