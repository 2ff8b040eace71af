// The desktop program's main frame for a benchmark: made once, on first use, and kept to the end.
#pragma once

#include "frame/Corvale4App.h"
#include "frame/MainFrame.h"

inline CMainFrame* BenchFrame()
{
    static CMainFrame* frame = [] {
        CCorvale4App::InitInstance();
        return CCorvale4App::GetMainWnd();
    }();
    return frame;
}
