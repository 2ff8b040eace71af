# Preprocesses one include of a header at a time with the include folders a layer's target compiles
# with, from a folder of its own (so no header sits beside the probe): each header of REACH must be
# found, and each of BLOCK must not be.
#
#   cmake -DCOMPILER=<c++> -DINCLUDES=<folder>|<folder>... -DREACH=<header>|... -DBLOCK=<header>|...
#         -DWORK=<folder> -P LayerIncludes.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var COMPILER INCLUDES REACH WORK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "LayerIncludes.cmake: ${var} is not given")
  endif()
endforeach()
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" reach "${REACH}")
string(REPLACE "|" ";" block "${BLOCK}")
set(flags -std=c++20)
foreach(folder IN LISTS includes)
  list(APPEND flags "-I${folder}")
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")
foreach(header IN LISTS reach block)
  file(WRITE "${WORK}/probe.cpp" "#include \"${header}\"\n")
  execute_process(COMMAND "${COMPILER}" ${flags} -E "${WORK}/probe.cpp" -o "${WORK}/probe.i"
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  # Not found is the probe's own include failing: GCC says "<header>: No such file or directory",
  # Clang "'<header>' file not found".
  string(REPLACE "." "\\." pattern "${header}")
  set(pattern "probe\\.cpp:1:[0-9]+: fatal error: '?${pattern}'?(: No such file or directory| file not found)")
  if(status EQUAL 0)
    set(found TRUE)
  elseif(errors MATCHES "${pattern}")
    set(found FALSE)
  else()
    string(APPEND failures "\"${header}\" could not be preprocessed:\n${errors}\n")
    continue()
  endif()
  if(header IN_LIST reach AND NOT found)
    string(APPEND failures "\"${header}\" is not found, though the layer includes it\n")
  elseif(header IN_LIST block AND found)
    string(APPEND failures "\"${header}\" is found, though the layer may not include it\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
