// The build a reader module must come from: the project's version, the token of the build folder
// (BuildIdentity.h, made when it is first configured), the compiler and Qt; and the seal that
// carries it, with the layout and the family, in the module's file (support/ModuleSeal.h).
#pragma once

#include "BuildIdentity.h"
#include "support/ModuleSeal.h"

#include <QtGlobal>

inline constexpr const char* kReaderModuleBuild =
    CORVALE_VERSION " " CORVALE_BUILD_TOKEN " " __VERSION__ " Qt " QT_VERSION_STR;

// Puts a module's seal in its section, kept though nothing refers to it.
#define CORVALE_READER_MODULE_SEAL [[gnu::used, gnu::section(CORVALE_MODULE_SEAL_SECTION)]]
