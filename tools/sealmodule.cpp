// corvale-sealmod <module>...: fills in the digest of each reader module's seal
// (support/ModuleSeal.h), once the module is linked or installed.
#include "support/Fd.h"
#include "support/ModuleSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Writes the digest into the module in place and leaves the rest of the file alone. Each failure
// is reported on stderr and returns false before anything is written.
bool Seal(const char* path)
{
    const support::UniqueFd fd(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    // fstat runs only on an open descriptor, so errno still belongs to whichever call failed.
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        std::fprintf(stderr, "corvale-sealmod: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "corvale-sealmod: %s: not a regular file\n", path);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    support::FoundSeal found;
    // An empty string means that the seal was found; otherwise the string is the message to print.
    if (const std::string problem = support::FindModuleSeal(fd.get(), size, found); !problem.empty()) {
        std::fprintf(stderr, "corvale-sealmod: %s: %s\n", path, problem.c_str());
        return false;
    }
    uint64_t digest = 0;
    // The error comes back as the return value, so it is that value and not errno that is printed.
    if (const int error = support::ModuleDigest(fd.get(), size, found.offset, digest); error != 0) {
        std::fprintf(stderr, "corvale-sealmod: %s: %s\n", path, std::strerror(error));
        return false;
    }
    // found.offset is where the seal starts in the file; the member's own offset leads to the
    // digest inside it.
    const off_t at = static_cast<off_t>(found.offset + offsetof(support::ModuleSeal, digest));
    if (::pwrite(fd.get(), &digest, sizeof digest, at) != static_cast<ssize_t>(sizeof digest)) {
        std::fprintf(stderr, "corvale-sealmod: %s: cannot write the digest: %s\n", path, std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvale-sealmod <module>...\n");
        return 2;
    }
    bool sealed = true;
    // Seal comes first in the expression, so a failed module does not keep the later ones from
    // being sealed, while `sealed` stays false once one has failed.
    for (int i = 1; i < argc; ++i) sealed = Seal(argv[i]) && sealed;
    return sealed ? 0 : 1;
}
