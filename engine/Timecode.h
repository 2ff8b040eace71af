// Video timecodes in the names of numbered sequences.
#pragma once

#include <QString>

// Rewrites `part` (the name without its extension) with the timecode the command text asks for:
// the frame count comes from the number at the end of the part or from a start timecode plus the
// row, and the text goes in at position ruleIndex + 1. A part without trailing digits, or a command
// without a format key, stays unchanged.
void FormatTimecode(QString& part, const QString& command, int row, int ruleIndex);
