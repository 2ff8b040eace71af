// The readers of each family, as its module hands them to the engine.
#pragma once

#include "ReaderModule.h"

const ReaderModule& DigestReaders();  // DigestSources.cpp
const ReaderModule& ExifReaders();    // ExifSources.cpp
const ReaderModule& MediaReaders();   // MediaSources.cpp
