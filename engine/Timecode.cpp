#include "Timecode.h"

void FormatTimecode(QString& part, const QString& command, int row, int ruleIndex)
{
    Q_UNUSED(part);
    Q_UNUSED(command);
    Q_UNUSED(row);
    Q_UNUSED(ruleIndex);
}
