#include "jobs/JobFileFormat.h"

QByteArray StoreJobFile(const JobFileData& job)
{
    QByteArray bytes;
    StringArchive::StoreStringArray(bytes, job.newNames);
    StringArchive::StoreStringArray(bytes, job.statusTexts);
    StringArchive::StoreStringArray(bytes, job.originalPaths);
    StringArchive::StoreStringArray(bytes, job.ruleLines);
    bytes += static_cast<char>(job.renamed);
    return bytes;
}

StringArchive::LoadError ParseJobFile(const QByteArray& bytes, JobFileData& job)
{
    StringArchive::Reader reader(bytes);
    JobFileData read;
    if (!reader.ReadStringArray(read.newNames) || !reader.ReadStringArray(read.statusTexts) ||
        !reader.ReadStringArray(read.originalPaths) || !reader.ReadStringArray(read.ruleLines) ||
        !reader.ReadByte(read.renamed))
        return reader.error();
    job = read;
    return StringArchive::LoadError::None;
}
