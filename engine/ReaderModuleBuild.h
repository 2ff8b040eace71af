// The build a reader module must come from: the project's version, the commit of the sources with
// their changes not yet committed (BuildIdentity.h, made at every build), the compiler and Qt.
#pragma once

#include "BuildIdentity.h"

#include <QtGlobal>

inline constexpr const char* kReaderModuleBuild =
    CORVALE_VERSION " " CORVALE_BUILD_COMMIT " " __VERSION__ " Qt " QT_VERSION_STR;
