/*
 * Keeps handlers in two lists searched in mapping order, so the first inclusive range that holds
 * the id answers and a later entry for it never runs.
 */
#include "frame/CmdTarget.h"

bool CCmdTarget::OnCmdMsg(unsigned id, CmdCode code, CCmdUI* pCmdUI)
{
    if (code == CmdCode::UpdateUI) {
        for (const UpdateEntry& e : m_updates) {
            if (id >= e.first && id <= e.last) {
                // Without a CCmdUI the answer is still true, but no handler runs.
                if (pCmdUI) e.handler(pCmdUI);
                return true;
            }
        }
        return false;
    }
    for (const CommandEntry& e : m_commands) {
        if (id >= e.first && id <= e.last) {
            // A probe gets its true from here too, without running the handler.
            if (code == CmdCode::Command) e.handler(id);
            return true;
        }
    }
    return false;
}

void CCmdTarget::MapCommand(unsigned id, std::function<void()> handler)
{
    m_commands.push_back({id, id, [h = std::move(handler)](unsigned) { h(); }});
}

void CCmdTarget::MapCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler)
{
    m_commands.push_back({first, last, std::move(handler)});
}

void CCmdTarget::MapUpdate(unsigned id, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({id, id, std::move(handler)});
}

void CCmdTarget::MapUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({first, last, std::move(handler)});
}
