/*
 * Turns job data into one byte image and back, both loops walking the four arrays in the same
 * order because that order is the format: a change to one must be made in the other.
 */
#include "jobs/JobFileFormat.h"

namespace {

// An empty std::function throws when called, so it is tested first and counts as "go on".
bool Stopped(const JobFileStop& stop) { return stop && stop(); }

}  // namespace

QByteArray StoreJobFile(const JobFileData& job, const JobFileStop& stop)
{
    QByteArray bytes;
    for (const QStringList* array : {&job.newNames, &job.statusTexts, &job.originalPaths, &job.ruleLines}) {
        if (Stopped(stop)) return bytes;
        StringArchive::StoreStringArray(bytes, *array);
    }
    bytes += static_cast<char>(job.renamed);
    return bytes;
}

StringArchive::LoadError ParseJobFile(const QByteArray& bytes, JobFileData& job, const JobFileStop& stop)
{
    StringArchive::Reader reader(bytes);
    JobFileData read;
    for (QStringList* array : {&read.newNames, &read.statusTexts, &read.originalPaths, &read.ruleLines}) {
        if (Stopped(stop)) return StringArchive::LoadError::Generic;
        if (!reader.ReadStringArray(*array)) return reader.error();
    }
    if (!reader.ReadByte(read.renamed)) return reader.error();
    job = read;
    return StringArchive::LoadError::None;
}
