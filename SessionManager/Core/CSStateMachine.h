// CSStateMachine: runs events through a table of transitions. An event finds the row of (event,
// current state), runs the row's action on the derived object, and the action's result picks the
// next state and an optional follow-up event. Rows of mode 0 run once per entry into their state;
// rows of mode 2 may also hold events queued for later playback.
//
// Results are indexes of the core's result table: 0 success, 8 no action (or no queue), 14 no row
// for the event in the state, 16 the row cannot queue, 17 a once-per-state row already ran.
//
// One recursive lock per machine guards the table, the states, the counters and the queues. It is
// held only while a row is found, checked and its outcome applied: the action and the follow-up
// post run without it, so actions may post nested events and other threads may post meanwhile.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "taapi/TAObject.h"

namespace qor::mobile {

enum SessionState : int {
    SS_IDLE = 1,
    SS_CONNECTED = 2,
    SS_CONNECTING = 3,
    SS_WORKING = 5,
    SS_DORMANT = 6,
    SS_EXITING = 7,
    SS_NONE = 8,
};

enum SessionEvent : uint32_t {
    SE_INIT = 1,
    SE_CONNECT = 2,
    SE_CLOSE = 3,
    SE_COMMIT_LOGIN = 4,
    SE_ABORT_LOGIN = 5,
    SE_EXECUTE = 6,
    SE_EXIT = 7,
    SE_EXIT_START = 8,
    SE_EXIT_COMPLETE = 9,
    SE_DORMANT = 10,
    SE_ACTIVATE = 11,
    SE_RUN_QUEUED = 12,
    SE_CONNECT_IN = 13,
    SE_OPEN_DONE = 14,
    SE_JOB_RECEIVED = 16,
    SE_KICKOUT = 17,
    SE_CONNECTED = 18,
    SE_RECONNECTED = 19,
    SE_CLOSED = 20,
    SE_TIMER = 21,
    SE_PUSH = 23,
    SE_RECONNECT = 25,
    SE_LOGIN_OK = 27,
    SE_NONE = 28,
};

// The actions a row can name; None for the rows of SE_NONE.
enum class SessionAction : uint8_t {
    None,
    InInit,
    Nop,
    General,
    DisConnect,
    ConnectIn,
    ConnCpl,
    InNotify,
    InExecute,
    RevcJob,
    OnSessionLoginSuccess,
    InExitStart,
    InExit,
};

struct SessionOutcome {
    uint32_t result;
    uint32_t event;
    uint32_t nextState;
};

struct SessionTransition {
    uint32_t event;
    uint32_t state;
    SessionAction action;
    uint32_t mode;  // 0 once per entry into the state, 1 every time, 2 every time and may queue
    SessionOutcome outcomes[3];
    uint16_t outcomeCount;
};

// The session table: 53 rows, shared read-only by every session.
std::span<const SessionTransition> SessionTable();
const char* SessionActionName(SessionAction action);
const char* SessionEventName(uint32_t event);
const char* SessionStateName(uint32_t state);

class CSStateMachine {
public:
    CSStateMachine() = default;
    virtual ~CSStateMachine() = default;
    CSStateMachine(const CSStateMachine&) = delete;
    CSStateMachine& operator=(const CSStateMachine&) = delete;

    virtual int OnAction(SessionAction action, uint32_t event, int state, qor::taapi::IJob* job) = 0;

    // Only the first call on a machine takes effect.
    int InitTable(std::span<const SessionTransition> rows, int initialState);
    // state -1: the current state. -1 when there is no row.
    int FindRow(uint32_t event, int state = -1);
    int PostEvent(uint32_t event, qor::taapi::IJob* job);
    // Appends to the queue of the (event, state) row, which must be of mode 2. The job is stored
    // as given, without a reference.
    int QueueEvent(uint32_t event, int state, qor::taapi::IJob* job);
    // Plays back the queues of `state` as if the machine were in it, then restores the current one.
    int FlushState(int state);
    int ReplayPending(int state);
    int GetCurrentState();
    int GetPreviousState();
    // The run counter of a row (for inspection).
    uint32_t RunCount(int row);

protected:
    // With the lock held.
    void ChangeState(int state);

    std::recursive_mutex m_smLock;

private:
    struct Pending {
        uint32_t event;
        int state;
        qor::taapi::IJob* job;
    };
    struct Slot {
        std::unique_ptr<std::list<Pending>> pending;
        uint32_t runs = 0;
    };

    std::span<const SessionTransition> m_rows;
    int m_nCurState = -1;
    int m_nPrevState = -1;
    std::vector<Slot> m_slots;
};

}  // namespace qor::mobile
