# Writes a resource description with the numbers the program reads in place of the names it is
# written with:
#
#   id, firstId, smallImages, largeImages   a name of Resource.h  ->  its number
#   image, largeImage                       an icon file name     ->  its image index; "none": -1
#
# Run as: cmake -DRESOURCE_H=<Resource.h> -DICON_LIST=<file> -DINPUT=<xml> -DOUTPUT=<xml> -P ResolveNames.cmake
# ICON_LIST holds the icon file names without ".svg", one a line, in the order of the image strips.
# A name that Resource.h does not define, or an icon with no file, stops the build with its line.
cmake_minimum_required(VERSION 3.20)

foreach(arg RESOURCE_H ICON_LIST INPUT OUTPUT)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "ResolveNames.cmake: ${arg} is not given")
  endif()
endforeach()

# Resource.h: "inline constexpr unsigned NAME = NUMBER;", one a line.
file(STRINGS "${RESOURCE_H}" definitions REGEX "^inline constexpr unsigned [A-Za-z_][A-Za-z0-9_]* = [0-9]+;")
foreach(definition IN LISTS definitions)
  string(REGEX MATCH "unsigned ([A-Za-z_][A-Za-z0-9_]*) = ([0-9]+);" _ "${definition}")
  set("id_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()

file(STRINGS "${ICON_LIST}" icons)
set(index 0)
foreach(icon IN LISTS icons)
  set("icon_${icon}" ${index})
  math(EXPR index "${index} + 1")
endforeach()

file(READ "${INPUT}" text)
set(result "")
set(errors "")
set(pattern "[ \t\r\n](id|firstId|smallImages|largeImages|image|largeImage)=\"([^\"]*)\"")
set(line 1)
while(TRUE)
  string(REGEX MATCH "${pattern}" match "${text}")
  if(match STREQUAL "")
    break()
  endif()
  set(attribute "${CMAKE_MATCH_1}")
  set(value "${CMAKE_MATCH_2}")
  string(FIND "${text}" "${match}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(LENGTH "${match}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${text}" ${after} -1 text)
  string(REGEX REPLACE "[^\n]" "" newlines "${before}${match}")
  string(LENGTH "${newlines}" count)
  math(EXPR line "${line} + ${count}")

  if(attribute MATCHES "^(image|largeImage)$")
    if(value STREQUAL "none")
      set(number -1)
    elseif(DEFINED "icon_${value}")
      set(number "${icon_${value}}")
    else()
      string(APPEND errors "${INPUT}:${line}: ${attribute}=\"${value}\": no icon file ${value}.svg\n")
      set(number "${value}")
    endif()
  elseif(DEFINED "id_${value}")
    set(number "${id_${value}}")
  else()
    string(APPEND errors "${INPUT}:${line}: ${attribute}=\"${value}\": Resource.h does not define ${value}\n")
    set(number "${value}")
  endif()
  string(REGEX REPLACE "=\"[^\"]*\"$" "=\"${number}\"" match "${match}")
  string(APPEND result "${before}${match}")
endwhile()
string(APPEND result "${text}")

if(NOT errors STREQUAL "")
  # Each name on a line of its own, as "file:line: ...", then the error that stops the build.
  string(REGEX REPLACE "\n$" "" errors "${errors}")
  message("${errors}")
  message(FATAL_ERROR "${INPUT} names what Resource.h or the icon files do not define")
endif()
file(WRITE "${OUTPUT}" "${result}")
