// Job files (.cvn): the file list, the rule list and the undo state of a batch, as four string
// arrays followed by one byte. The CMainFrame members that save and load them are defined in
// JobFile.cpp.
#pragma once

#include <QString>

#include "jobs/JobFileFormat.h"

// Writes the job file whole: a temporary file in the same folder, renamed over the target only
// once it is complete, so that a failed save leaves an earlier file as it was. `opened` tells
// whether the file could be created at all.
bool WriteJobFile(const QString& path, const JobFileData& job, int* error = nullptr);
// Reads a job file. CannotOpen when it cannot be read, EndOfFile or Generic when it is damaged.
StringArchive::LoadError ReadJobFile(const QString& path, JobFileData& job);

// The message shown for a job file that cannot be loaded because it is damaged.
QString DamagedJobFileText(const QString& path, StringArchive::LoadError error);
