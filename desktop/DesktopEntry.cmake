# Writes the desktop entry from its template with Exec= naming the installed launcher by its absolute
# path, <prefix>/bin/Corvale4. It runs at install time, so a prefix given to `cmake --install
# --prefix` counts; DESTDIR only stages the files and is left out of the path.
#
# In: CMAKE_INSTALL_PREFIX, CORVALE_DESKTOP_TEMPLATE, CORVALE_DESKTOP_ENTRY (the file to write).
set(corvale_prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH corvale_prefix)
string(REGEX REPLACE "/+$" "" corvale_prefix "${corvale_prefix}")
set(corvale_exec "${corvale_prefix}/bin/Corvale4")

# The Exec key's rules: "%" is written "%%"; a path holding a reserved character goes in double
# quotes, inside which '"', '`', '$' and '\' take a backslash; then the value escapes its
# backslashes and control characters as every string value does.
string(REPLACE "%" "%%" corvale_exec "${corvale_exec}")
if(corvale_exec MATCHES "[ \t\n\r\"'\\\\<>~|&;$*?#`()]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" corvale_exec "${corvale_exec}")
  set(corvale_exec "\"${corvale_exec}\"")
endif()
string(REPLACE "\\" "\\\\" corvale_exec "${corvale_exec}")
string(REPLACE "\n" "\\n" corvale_exec "${corvale_exec}")
string(REPLACE "\t" "\\t" corvale_exec "${corvale_exec}")
string(REPLACE "\r" "\\r" corvale_exec "${corvale_exec}")

set(CORVALE4_EXEC "${corvale_exec}")
configure_file("${CORVALE_DESKTOP_TEMPLATE}" "${CORVALE_DESKTOP_ENTRY}" @ONLY)
