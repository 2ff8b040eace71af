#include "frame/Corvale4App.h"

#include "support/Move.h"

#include <csignal>

namespace {

// A signal that ends the program removes the hidden temporary name a copy across file systems
// may have under way, then ends it as the signal would have.
extern "C" void OnEndingSignal(int signo)
{
    support::RemovePendingTemporary();
    ::signal(signo, SIG_DFL);
    ::raise(signo);
}

}  // namespace

int main(int argc, char** argv)
{
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) ::signal(signo, OnEndingSignal);
    CCorvale4App app(argc, argv);
    int exitCode = 0;
    if (CCorvale4App::InitInstance()) exitCode = app.exec();
    return CCorvale4App::ExitInstance(exitCode);
}
