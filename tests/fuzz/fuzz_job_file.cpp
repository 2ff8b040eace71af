// Any bytes given to the job-file reader either load or fail cleanly; what loads writes back to
// bytes that load to the same job.
#include "jobs/JobFileFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    JobFileData job;
    if (ParseJobFile(bytes, job) != StringArchive::LoadError::None) {
        // A failed read leaves the job untouched.
        if (!job.newNames.isEmpty() || !job.statusTexts.isEmpty() || !job.originalPaths.isEmpty() ||
            !job.ruleLines.isEmpty() || job.renamed != 0)
            std::abort();
        return 0;
    }
    JobFileData again;
    if (ParseJobFile(StoreJobFile(job), again) != StringArchive::LoadError::None) std::abort();
    if (again.newNames != job.newNames || again.statusTexts != job.statusTexts ||
        again.originalPaths != job.originalPaths || again.ruleLines != job.ruleLines || again.renamed != job.renamed)
        std::abort();
    return 0;
}
