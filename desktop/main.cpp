#include "frame/Corvale4App.h"

#include "support/Move.h"

#include <csignal>

namespace {

// A signal that ends the program removes the hidden temporary name a copy across file systems
// may have under way, then ends it as the signal would have.
extern "C" void OnEndingSignal(int signo)
{
    support::RemovePendingTemporary();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    ::raise(signo);
}

}  // namespace

int main(int argc, char** argv)
{
    // The handler runs with all three blocked: a second signal (ending a session sends SIGTERM,
    // then SIGHUP) waits for the first handler instead of interrupting it.
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signo);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signo, &action, nullptr);
    CCorvale4App app(argc, argv);
    int exitCode = 0;
    if (CCorvale4App::InitInstance()) exitCode = app.exec();
    return CCorvale4App::ExitInstance(exitCode);
}
