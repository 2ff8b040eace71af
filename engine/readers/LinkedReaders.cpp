// Linked into the programs that carry the readers themselves (the desktop, tests, benchmarks): their
// readers are registered while static objects are made, so no module is loaded.
#include "ReaderTables.h"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    RegisterReaders(ReaderFamily::Digest, DigestReaders());
    RegisterReaders(ReaderFamily::Exif, ExifReaders());
    RegisterReaders(ReaderFamily::Media, MediaReaders());
    return true;
}();

}  // namespace
