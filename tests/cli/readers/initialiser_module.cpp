// A library whose initialiser acts as soon as it is loaded: it writes the file named by
// CORVALE_TEST_INIT_MARKER, then ends the process with exit code 0 when CORVALE_TEST_INIT_EXIT is
// set. Built with this build's seal left unsealed, and with no seal (CORVALE_NO_SEAL): cvcmd must
// refuse both before loading them.
#include "ReaderModule.h"
#include "ReaderModuleBuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

[[gnu::constructor]] void Initialise()
{
    if (const char* marker = std::getenv("CORVALE_TEST_INIT_MARKER")) {
        const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    if (std::getenv("CORVALE_TEST_INIT_EXIT")) ::_exit(0);
}

#ifndef CORVALE_NO_SEAL
CORVALE_READER_MODULE_SEAL constinit const support::ModuleSeal kSeal =
    support::MakeModuleSeal(static_cast<uint32_t>(ReaderFamily::Digest), ReaderModuleLayout(), kReaderModuleBuild);
#endif

}  // namespace
