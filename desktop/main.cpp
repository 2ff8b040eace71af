#include "frame/Corvale4App.h"

int main(int argc, char** argv)
{
    CCorvale4App app(argc, argv);
    int exitCode = 0;
    if (CCorvale4App::InitInstance()) exitCode = app.exec();
    return CCorvale4App::ExitInstance(exitCode);
}
