// Command routing of the desktop program: command ids with their handlers and update handlers.
// A command goes to the view first, then the frame, then the application; an update handler
// sets the state of every user-interface item that carries the command's id.
#pragma once

#include <QString>

#include <functional>
#include <vector>

// The state an update handler gives to the items of one command.
class CCmdUI {
public:
    explicit CCmdUI(unsigned id) : m_nID(id) {}

    void Enable(bool on = true) { m_bEnabled = on; }
    void SetCheck(int check = 1)
    {
        m_nCheck = check;
        m_bRadio = false;
    }
    void SetRadio(bool on = true)
    {
        m_nCheck = on ? 1 : 0;
        m_bRadio = true;
    }

    unsigned m_nID;
    bool m_bEnabled = true;
    int m_nCheck = -1;  // -1: not set by the handler
    bool m_bRadio = false;
};

enum class CmdCode {
    Command,   // run the handler
    UpdateUI,  // run the update handler with a CCmdUI
    Probe      // only answer whether a command handler exists
};

// A message map: command and update handlers by id or id range.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs (or probes) the handler of `id` from this map; true when the map has one.
    virtual bool OnCmdMsg(unsigned id, CmdCode code, CCmdUI* pCmdUI);

protected:
    void MapCommand(unsigned id, std::function<void()> handler);
    void MapCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
    void MapUpdate(unsigned id, std::function<void(CCmdUI*)> handler);
    void MapUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI*)> handler);

private:
    struct CommandEntry {
        unsigned first;
        unsigned last;
        std::function<void(unsigned)> handler;
    };
    struct UpdateEntry {
        unsigned first;
        unsigned last;
        std::function<void(CCmdUI*)> handler;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};
