// The bytes of a job file (.cvn): four string arrays followed by one byte, the renamed flag.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "engine/StringArchive.h"

struct JobFileData {
    QStringList newNames;       // column 1 in the renamed state, else column 0 (the paths)
    QStringList statusTexts;    // column 2 in the renamed state, else empty
    QStringList originalPaths;  // column 0 in the renamed state, else empty
    QStringList ruleLines;
    uint8_t renamed = 0;
};

// Asked between the four arrays; true stops the work there.
using JobFileStop = std::function<bool()>;

// The file's bytes. Every string is stored as its UTF-16 units, so a path in the lossless wide
// form (lone surrogates for bytes that are not UTF-8) loads back unchanged. Once `stop` answers
// true the bytes are incomplete and not to be used.
QByteArray StoreJobFile(const JobFileData& job, const JobFileStop& stop = {});
// Reads a whole job file image; bytes after the flag byte are ignored. On failure `job` is left
// as it was and the archive's error is returned; once `stop` answers true, Generic.
StringArchive::LoadError ParseJobFile(const QByteArray& bytes, JobFileData& job, const JobFileStop& stop = {});
