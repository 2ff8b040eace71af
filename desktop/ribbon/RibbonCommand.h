// What the ribbon asks of the window that hosts it, by command id: the state of the command's
// elements, and the prompt text of the command.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The state that the host's update pass gives to every element of one command.
struct RibbonCommandState {
    bool enabled = true;
    int check = -1;  // -1: not set, 0: clear, 1: checked
    bool radio = false;
};

using RibbonCommandStateSource = std::function<RibbonCommandState(unsigned id)>;
// The prompt of a command: its description, a line break, its tooltip title ("" for none).
using RibbonPromptSource = std::function<QString(unsigned id)>;
// The display names of the recent files ("" for an empty entry).
using RibbonRecentFilesSource = std::function<QStringList()>;
