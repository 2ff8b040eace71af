# Writes BuildIdentity.h to OUTPUT: the commit the sources were built from, with a digest of their
# changes not yet committed (the difference and the names of new files), or "no commit" outside a
# git work tree. Run at every build; the file is rewritten only when the identity changed.
set(identity "no commit")
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD OUTPUT_VARIABLE commit RESULT_VARIABLE failed
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT failed AND commit)
  set(identity "${commit}")
  execute_process(COMMAND git -C "${SOURCE_DIR}" diff HEAD --binary OUTPUT_VARIABLE changes ERROR_QUIET)
  execute_process(COMMAND git -C "${SOURCE_DIR}" ls-files --others --exclude-standard OUTPUT_VARIABLE added
    ERROR_QUIET)
  if(changes OR added)
    string(SHA256 digest "${changes}${added}")
    string(SUBSTRING "${digest}" 0 16 digest)
    string(APPEND identity "+${digest}")
  endif()
endif()
file(WRITE "${OUTPUT}.new" "// Made by BuildIdentity.cmake at every build.\n#pragma once\n#define CORVALE_BUILD_COMMIT \"${identity}\"\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
