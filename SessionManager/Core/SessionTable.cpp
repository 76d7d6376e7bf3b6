// The session table and the names of its states, events and actions.
#include "SessionManager/Core/CSStateMachine.h"

namespace qor::mobile {

namespace {

using A = SessionAction;

// clang-format off
constexpr SessionTransition kSessionTable[] = {
    /*  0 */ {SE_NONE, SS_IDLE, A::None, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /*  1 */ {SE_INIT, SS_IDLE, A::InInit, 0, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /*  2 */ {SE_CONNECT, SS_IDLE, A::Nop, 0, {{0, SE_CONNECT, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /*  3 */ {SE_EXIT, SS_IDLE, A::General, 1, {{0, SE_EXIT, SS_EXITING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /*  4 */ {SE_CLOSED, SS_IDLE, A::General, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /*  5 */ {SE_NONE, SS_CONNECTED, A::None, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /*  6 */ {SE_CLOSE, SS_CONNECTED, A::DisConnect, 0, {{0, SE_NONE, SS_IDLE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /*  7 */ {SE_COMMIT_LOGIN, SS_CONNECTED, A::General, 0, {{0, SE_LOGIN_OK, SS_WORKING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /*  8 */ {SE_ABORT_LOGIN, SS_CONNECTED, A::DisConnect, 0, {{0, SE_NONE, SS_IDLE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /*  9 */ {SE_EXIT, SS_CONNECTED, A::DisConnect, 0, {{0, SE_NONE, SS_EXITING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 10 */ {SE_CLOSED, SS_CONNECTED, A::General, 1, {{0, SE_NONE, SS_IDLE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 11 */ {SE_CONNECTED, SS_CONNECTED, A::InNotify, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 12 */ {SE_EXECUTE, SS_CONNECTED, A::InExecute, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 13 */ {SE_JOB_RECEIVED, SS_CONNECTED, A::RevcJob, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 14 */ {SE_RECONNECT, SS_CONNECTED, A::DisConnect, 0, {{0, SE_NONE, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 15 */ {SE_NONE, SS_CONNECTING, A::None, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 16 */ {SE_CONNECT_IN, SS_CONNECTING, A::ConnectIn, 1, {{0, SE_NONE, SS_CONNECTING}, {1, SE_NONE, SS_DORMANT}, {0, SE_NONE, SS_NONE}}, 2},
    /* 17 */ {SE_OPEN_DONE, SS_CONNECTING, A::ConnCpl, 1, {{0, SE_CONNECTED, SS_CONNECTED}, {1, SE_CONNECT_IN, SS_CONNECTING}, {2, SE_NONE, SS_CONNECTING}}, 3},
    /* 18 */ {SE_EXECUTE, SS_CONNECTING, A::InExecute, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 19 */ {SE_EXIT, SS_CONNECTING, A::DisConnect, 0, {{0, SE_NONE, SS_EXITING}, {1, SE_EXIT, SS_EXITING}, {0, SE_NONE, SS_NONE}}, 2},
    /* 20 */ {SE_JOB_RECEIVED, SS_CONNECTING, A::RevcJob, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 21 */ {SE_CLOSE, SS_CONNECTING, A::DisConnect, 0, {{0, SE_NONE, SS_IDLE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 22 */ {SE_CLOSED, SS_CONNECTING, A::ConnectIn, 1, {{0, SE_NONE, SS_CONNECTING}, {1, SE_NONE, SS_DORMANT}, {0, SE_NONE, SS_NONE}}, 2},
    /* 23 */ {SE_RECONNECT, SS_CONNECTING, A::DisConnect, 0, {{0, SE_NONE, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 24 */ {SE_CONNECT, SS_CONNECTING, A::ConnectIn, 0, {{0, SE_NONE, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 25 */ {SE_NONE, SS_WORKING, A::None, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 26 */ {SE_EXIT, SS_WORKING, A::DisConnect, 0, {{0, SE_NONE, SS_EXITING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 27 */ {SE_EXIT_START, SS_WORKING, A::Nop, 1, {{0, SE_EXIT_START, SS_EXITING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 28 */ {SE_CLOSED, SS_WORKING, A::ConnectIn, 0, {{0, SE_NONE, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 29 */ {SE_EXECUTE, SS_WORKING, A::InExecute, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 30 */ {SE_RUN_QUEUED, SS_WORKING, A::InExecute, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 31 */ {SE_JOB_RECEIVED, SS_WORKING, A::RevcJob, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 32 */ {SE_PUSH, SS_WORKING, A::RevcJob, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 33 */ {SE_KICKOUT, SS_WORKING, A::DisConnect, 0, {{0, SE_NONE, SS_IDLE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 34 */ {SE_DORMANT, SS_WORKING, A::DisConnect, 0, {{0, SE_NONE, SS_DORMANT}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 35 */ {SE_RECONNECT, SS_WORKING, A::DisConnect, 2, {{0, SE_NONE, SS_WORKING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 36 */ {SE_LOGIN_OK, SS_WORKING, A::OnSessionLoginSuccess, 0, {{0, SE_NONE, SS_WORKING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 37 */ {SE_NONE, SS_DORMANT, A::None, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 38 */ {SE_EXIT, SS_DORMANT, A::General, 0, {{0, SE_EXIT, SS_EXITING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 39 */ {SE_EXIT_START, SS_DORMANT, A::General, 0, {{0, SE_EXIT, SS_EXITING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 40 */ {SE_ACTIVATE, SS_DORMANT, A::ConnectIn, 0, {{0, SE_NONE, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 41 */ {SE_CONNECT, SS_DORMANT, A::ConnectIn, 0, {{0, SE_NONE, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 42 */ {SE_RECONNECT, SS_DORMANT, A::ConnectIn, 0, {{0, SE_NONE, SS_CONNECTING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 43 */ {SE_JOB_RECEIVED, SS_DORMANT, A::RevcJob, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 44 */ {SE_OPEN_DONE, SS_DORMANT, A::ConnCpl, 1, {{0, SE_CONNECTED, SS_CONNECTED}, {1, SE_CONNECT_IN, SS_CONNECTING}, {2, SE_NONE, SS_CONNECTING}}, 3},
    /* 45 */ {SE_CLOSED, SS_DORMANT, A::General, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 46 */ {SE_NONE, SS_EXITING, A::None, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 47 */ {SE_EXIT_COMPLETE, SS_EXITING, A::DisConnect, 0, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 48 */ {SE_EXIT_START, SS_EXITING, A::InExitStart, 0, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 49 */ {SE_EXECUTE, SS_EXITING, A::InExecute, 1, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 50 */ {SE_JOB_RECEIVED, SS_EXITING, A::RevcJob, 2, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
    /* 51 */ {SE_CLOSED, SS_EXITING, A::General, 0, {{0, SE_EXIT, SS_EXITING}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 1},
    /* 52 */ {SE_EXIT, SS_EXITING, A::InExit, 0, {{0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}, {0, SE_NONE, SS_NONE}}, 0},
};
// clang-format on
static_assert(std::size(kSessionTable) == 53);

// Pairs a numeric constant with its spelling. States and events are both plain uint32_t values, so
// one record type and one search serve both lists.
struct Named {
    uint32_t value;
    // Points at a string literal, so the text needs no freeing and stays valid for the life of the
    // process.
    const char* name;
};

// Lists the six states that the session table has rows for, and SS_NONE, which fills the unused
// outcome slots there. The order here is free because entries are found by value, not by position.
// A new state needs an entry here, or its name comes out as "?".
constexpr Named kStates[] = {{SS_IDLE, "SS_IDLE"},       {SS_CONNECTED, "SS_CONNECTED"}, {SS_CONNECTING, "SS_CONNECTING"},
                             {SS_WORKING, "SS_WORKING"}, {SS_DORMANT, "SS_DORMANT"},     {SS_EXITING, "SS_EXITING"},
                             {SS_NONE, "SS_NONE"}};

// Holds every event used by the session table, and also SE_RECONNECTED and SE_TIMER, for which the
// table has no row in any state. An event being named here therefore does not mean that some state
// handles it. As with the states, position carries no meaning.
constexpr Named kEvents[] = {
    {SE_INIT, "SE_INIT"},
    {SE_CONNECT, "SE_CONNECT"},
    {SE_CLOSE, "SE_CLOSE"},
    {SE_COMMIT_LOGIN, "SE_COMMIT_LOGIN"},
    {SE_ABORT_LOGIN, "SE_ABORT_LOGIN"},
    {SE_EXECUTE, "SE_EXECUTE"},
    {SE_EXIT, "SE_EXIT"},
    {SE_EXIT_START, "SE_EXIT_START"},
    {SE_EXIT_COMPLETE, "SE_EXIT_COMPLETE"},
    {SE_DORMANT, "SE_DORMANT"},
    {SE_ACTIVATE, "SE_ACTIVATE"},
    {SE_RUN_QUEUED, "SE_RUN_QUEUED"},
    {SE_CONNECT_IN, "SE_CONNECT_IN"},
    {SE_OPEN_DONE, "SE_OPEN_DONE"},
    {SE_JOB_RECEIVED, "SE_JOB_RECEIVED"},
    {SE_KICKOUT, "SE_KICKOUT"},
    {SE_CONNECTED, "SE_CONNECTED"},
    {SE_RECONNECTED, "SE_RECONNECTED"},
    {SE_CLOSED, "SE_CLOSED"},
    {SE_TIMER, "SE_TIMER"},
    {SE_PUSH, "SE_PUSH"},
    {SE_RECONNECT, "SE_RECONNECT"},
    {SE_LOGIN_OK, "SE_LOGIN_OK"},
    {SE_NONE, "SE_NONE"},
};

// Unlike the two lists above, this one is read by position: the text at index n belongs to the
// action whose numeric value is n. An action added or moved in the enumeration needs the same
// change here, or later actions are reported under a wrong name. The 13 texts cover the values 0
// to 12.
constexpr const char* kActions[] = {"none",       "InInit",   "Nop",       "General",
                                    "DisConnect", "ConnectIn", "ConnCpl",  "InNotify",
                                    "InExecute",  "RevcJob",  "OnSessionLoginSuccess", "InExitStart",
                                    "InExit"};

// Searches from the front and returns the first entry with the given value. The lists are short,
// so a plain scan is enough and they need not be sorted.
const char* NameOf(std::span<const Named> names, uint32_t value) {
    for (const Named& n : names)
        if (n.value == value) return n.name;
    // An unknown value gives a printable text instead of null, so callers can put the result
    // straight into a log format.
    return "?";
}

}  // namespace

// The rows are grouped by state, each group opening with its SE_NONE row, and no pair of event and
// state occurs twice. The last number of a row is how many of its three outcome slots are filled;
// the rest hold {0, SE_NONE, SS_NONE}. Row 17, for SE_OPEN_DONE in SS_CONNECTING, fills all three,
// with codes 0, 1 and 2. When adding an outcome, raise that number with it.
std::span<const SessionTransition> SessionTable() { return kSessionTable; }
// The action must be one of the enumerated values, because it is used as an index without a range
// check. For example, the value 0 gives "none".
const char* SessionActionName(SessionAction action) { return kActions[static_cast<int>(action)]; }
// Wherever an outcome in the table names an event other than SE_NONE, that event and the outcome's
// state have a row of their own. Row 7, for SE_COMMIT_LOGIN, names SE_LOGIN_OK with SS_WORKING,
// which is row 36; row 2 names SE_CONNECT with SS_CONNECTING, which is row 24. Keep this so when
// editing the table.
const char* SessionEventName(uint32_t event) { return NameOf(kEvents, event); }
// SS_NONE has a name as well, so the state of an unused outcome slot prints as "SS_NONE" and not
// as "?".
const char* SessionStateName(uint32_t state) { return NameOf(kStates, state); }

}  // namespace qor::mobile
