# Writes BuildIdentity.h into CORVALE_BUILD_IDENTITY_DIR at configure time: a token made once, when
# the build folder is first configured, and kept in the cache. Together with the version, the
# compiler, Qt and the layout sum it keeps reader modules of other builds out; it does not change
# with the sources, so an edit rebuilds only what depends on it.
if(NOT CORVALE_BUILD_TOKEN)
  string(RANDOM LENGTH 16 ALPHABET "0123456789abcdef" random)
  string(TIMESTAMP now "%Y%m%dT%H%M%S" UTC)
  string(SHA256 token "${random} ${now} ${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${token}" 0 20 token)
  set(CORVALE_BUILD_TOKEN "${token}" CACHE INTERNAL "The identity of this build folder, made at its first configure")
endif()
file(CONFIGURE OUTPUT ${CORVALE_BUILD_IDENTITY_DIR}/BuildIdentity.h
  CONTENT "// Made by BuildIdentity.cmake when the build folder is configured.\n#pragma once\n#define CORVALE_BUILD_TOKEN \"@CORVALE_BUILD_TOKEN@\"\n"
  @ONLY)
