/*
 * Runs table-driven events for a derived object. A post finds the row for the event in the current
 * state, calls the derived action without the lock, then looks the row up again and matches the
 * action's result to an outcome. That outcome sets the next state and posts a follow-up event, so
 * one post can run a chain of transitions. Events held by mode 2 rows wait in per-row slots,
 * parallel to the table, until a playback posts them. The table must be set before events are
 * posted.
 */
#include "SessionManager/Core/CSStateMachine.h"

#include "SessionManager/Core/CoreResult.h"

namespace qor::mobile {

using Lock = std::lock_guard<std::recursive_mutex>;

int CSStateMachine::InitTable(std::span<const SessionTransition> rows, int initialState) {
    Lock guard(m_smLock);
    if (!m_rows.empty()) return 0;
    // The span copies no rows, so the table's storage must outlive the machine.
    m_rows = rows;
    m_nCurState = initialState;
    m_slots.clear();
    m_slots.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mode == 2) m_slots[i].pending = std::make_unique<std::list<Pending>>();
    return 0;
}

int CSStateMachine::FindRow(uint32_t event, int state) {
    Lock guard(m_smLock);
    const uint32_t wanted = static_cast<uint32_t>(state == -1 ? m_nCurState : state);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].event == event && m_rows[i].state == wanted) return static_cast<int>(i);
    return -1;
}

int CSStateMachine::GetCurrentState() {
    Lock guard(m_smLock);
    return m_nCurState;
}

int CSStateMachine::GetPreviousState() {
    Lock guard(m_smLock);
    return m_nPrevState;
}

uint32_t CSStateMachine::RunCount(int row) {
    Lock guard(m_smLock);
    return row >= 0 && static_cast<size_t>(row) < m_slots.size() ? m_slots[row].runs : 0;
}

void CSStateMachine::ChangeState(int state) {
    // Staying in a state is no new entry: a mode 0 row that ran in state 3 still answers 17 after
    // 3 to 3, but may run again after 3 to 2 to 3.
    if (state == m_nCurState) return;
    m_nPrevState = m_nCurState;
    m_nCurState = state;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].mode == 0 && m_rows[i].state == static_cast<uint32_t>(state)) m_slots[i].runs = 0;
}

int CSStateMachine::PostEvent(uint32_t event, qor::taapi::IJob* job) {
    SessionAction action;
    int state;
    {
        Lock guard(m_smLock);
        const int row = FindRow(event);
        if (row < 0) return kResultEventNotFound;
        const SessionTransition& t = m_rows[row];
        if (t.action == SessionAction::None) return 8;
        if (t.mode == 0 && m_slots[row].runs != 0) return kResultReentered;
        action = t.action;
        state = m_nCurState;
    }
    const int r = OnAction(action, event, state, job);
    const SessionOutcome* chosen = nullptr;
    {
        Lock guard(m_smLock);
        // The action may have changed the state: the row is looked up anew.
        const int row = FindRow(event);
        if (row < 0) return kResultEventNotFound;
        ++m_slots[row].runs;
        const SessionTransition& t = m_rows[row];
        for (uint16_t i = 0; i < t.outcomeCount && i < 3; ++i) {
            if (t.outcomes[i].result == static_cast<uint32_t>(r)) {
                chosen = &t.outcomes[i];
                break;
            }
        }
        // A result that the row does not list ends the chain with 0 and leaves the state alone.
        if (!chosen) return 0;
        ChangeState(static_cast<int>(chosen->nextState));
    }
    const int posted = PostEvent(chosen->event, job);
    // A chain that ends in a row without an action brings 8 back through each level, which skips
    // the playback below.
    if (posted != 0) return posted;
    return ReplayPending(GetCurrentState());
}

int CSStateMachine::QueueEvent(uint32_t event, int state, qor::taapi::IJob* job) {
    Lock guard(m_smLock);
    const int row = FindRow(event, state);
    if (row < 0) return kResultEventNotFound;
    if (m_rows[row].mode != 2) return kResultPreRunState;
    if (!m_slots[row].pending) return 8;
    m_slots[row].pending->push_back({event, state, job});
    return 0;
}

int CSStateMachine::FlushState(int state) {
    int saved;
    {
        Lock guard(m_smLock);
        saved = m_nCurState;
        // Set directly, since ChangeState would reset run counters and overwrite the previous
        // state.
        m_nCurState = state;
    }
    ReplayPending(state);
    {
        Lock guard(m_smLock);
        m_nCurState = saved;
    }
    return 0;
}

int CSStateMachine::ReplayPending(int state) {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].mode != 2 || m_rows[i].state != static_cast<uint32_t>(state)) continue;
        std::list<Pending> batch;
        {
            Lock guard(m_smLock);
            if (!m_slots[i].pending) return 8;
            // Taking the whole list lets the posts run unlocked; events queued meanwhile wait for
            // a later playback.
            batch.swap(*m_slots[i].pending);
        }
        for (const Pending& p : batch) {
            const int r = PostEvent(p.event, p.job);
            if (r != 0) return r;
        }
    }
    return 0;
}

}  // namespace qor::mobile
