// The engine context that every caller of the rule interpreter owns: the ID3 frame-name tables,
// the EXIF reader with its tag table, and the random sources' generator.
#pragma once

#include "engine/ExifEditor.h"
#include "engine/OrderedMap.h"
#include "engine/TextUtil.h"

#include <QString>
#include <id3/globals.h>

using Id3FrameMap = OrderedMap<QString, ID3_FrameID>;

class RenameEngine {
public:
    RenameEngine();
    RenameEngine(const RenameEngine&) = delete;
    RenameEngine& operator=(const RenameEngine&) = delete;

    // A field name as rule lines spell it, looked up in the basic table, then the extended one.
    bool LookupId3Frame(const QString& name, ID3_FrameID& frame) const;

    Id3FrameMap m_basicId3Frames;     // the 6 fields an ID3v1 tag also carries
    Id3FrameMap m_extendedId3Frames;  // 81 further ID3v2 frames
    ExifEditor m_exif;
    // The random sources' generator. A run seeds it once, before its first file, and draws from it
    // on whichever thread applies the rules: the run's random texts come from its own seed.
    CrtRandom m_random;
};
