// The start of a benchmark that drives the desktop program's widgets: a private profile and data
// folder, and no display needed.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

inline int RunDesktopBenchmarks(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("XDG_DATA_HOME", (home.path() + u"/data"_qs).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + u"/config"_qs).toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
