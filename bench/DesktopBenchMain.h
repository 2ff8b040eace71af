// The start of a benchmark that drives the desktop program's widgets: a private profile and data
// folder, and no display needed; and the meter of how long the window went unserved.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

// The longest interval between two ticks of a 5 ms timer of the window's thread, from
// construction on: how long a click or a repaint would have waited.
class GapMeter {
public:
    GapMeter()
    {
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_ticker.start();
    }
    double LongestMs()
    {
        m_longest = std::max(m_longest, m_since.elapsed());
        return static_cast<double>(m_longest);
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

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
