// Video timecodes in the names of numbered sequences.
#pragma once

#include <QString>

// Rewrites `part` (the name without its extension) with the timecode the command text asks for.
void FormatTimecode(QString& part, const QString& command, int row, int ruleIndex);
