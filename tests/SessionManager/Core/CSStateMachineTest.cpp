#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>

#include "tests/SessionManager/SessionDoubles.h"
#include "SessionManager/Core/CSStateMachine.h"
#include "TableFixture.h"

using namespace qor::mobile;

namespace {

// Records the actions it is asked to run; the first answers `first`, nested ones `nested`, unless
// a row-specific script says otherwise.
class StateRecorder : public CSStateMachine {
public:
    struct Call {
        SessionAction action;
        uint32_t event;
        int state;
        qor::taapi::IJob* job;
    };
    int OnAction(SessionAction action, uint32_t event, int state, qor::taapi::IJob* job) override {
        calls.push_back({action, event, state, job});
        if (onAction) return onAction(calls.back());
        return calls.size() == 1 ? first : nested;
    }
    std::vector<Call> calls;
    int first = 0;
    int nested = 99;
    std::function<int(const Call&)> onAction;
};

uint32_t EventByName(const std::string& name) {
    for (uint32_t v = 1; v <= 28; ++v)
        if (name == SessionEventName(v)) return v;
    return 0;
}

uint32_t StateByName(const std::string& name) {
    for (uint32_t v = 1; v <= 8; ++v)
        if (name == SessionStateName(v)) return v;
    return 0;
}

}  // namespace

TEST(SessionTable, MatchesItsSourceLinesRowByRow) {
    const auto lines = core_test::ReadTableFixture("session_table.md");
    const auto table = SessionTable();
    ASSERT_EQ(lines.size(), 53u);
    ASSERT_EQ(table.size(), lines.size());
    const std::regex outcome(R"((\d+): (SS_\w+)(?:, then post (SE_\w+))?)");
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& cells = lines[i];
        const SessionTransition& row = table[i];
        SCOPED_TRACE("row " + cells[0]);
        EXPECT_EQ(cells[0], std::to_string(i));
        EXPECT_EQ(cells[1], std::string(SessionEventName(row.event)) + " (" + std::to_string(row.event) + ")");
        EXPECT_EQ(cells[2], std::string(SessionStateName(row.state)) + " (" + std::to_string(row.state) + ")");
        EXPECT_EQ(cells[3], SessionActionName(row.action));
        EXPECT_EQ(cells[4], std::to_string(row.mode));
        std::vector<SessionOutcome> parsed;
        for (std::sregex_iterator it(cells[5].begin(), cells[5].end(), outcome), end; it != end; ++it) {
            const std::smatch& m = *it;
            parsed.push_back({static_cast<uint32_t>(std::stoul(m[1])), m[3].matched ? EventByName(m[3]) : SE_NONE,
                              StateByName(m[2])});
        }
        EXPECT_EQ(cells[5] == "(none)", parsed.empty());
        ASSERT_EQ(row.outcomeCount, parsed.size());
        for (size_t k = 0; k < 3; ++k) {
            const SessionOutcome want = k < parsed.size() ? parsed[k] : SessionOutcome{0, SE_NONE, SS_NONE};
            EXPECT_EQ(row.outcomes[k].result, want.result) << k;
            EXPECT_EQ(row.outcomes[k].event, want.event) << k;
            EXPECT_EQ(row.outcomes[k].nextState, want.nextState) << k;
        }
    }
}

// Every row, in its state, with each of its outcomes' results and one result no outcome takes:
// the action named runs with the event and state, the outcome's state is entered, and the
// follow-up event reaches the row it names there (or ends as that row dictates).
TEST(SessionStateMachine, EveryRowLeadsWhereItsOutcomesSay) {
    const auto table = SessionTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const SessionTransition& row = table[i];
        std::vector<int> results;
        for (uint16_t k = 0; k < row.outcomeCount; ++k) results.push_back(static_cast<int>(row.outcomes[k].result));
        results.push_back(77);
        for (int result : results) {
            SCOPED_TRACE("row " + std::to_string(i) + " result " + std::to_string(result));
            StateRecorder m;
            m.InitTable(table, static_cast<int>(row.state));
            m.first = result;
            session_test::JobDouble* job = new session_test::JobDouble();
            const int posted = m.PostEvent(row.event, job);
            if (row.action == SessionAction::None) {
                EXPECT_EQ(posted, 8);
                EXPECT_TRUE(m.calls.empty());
                job->Release();
                continue;
            }
            ASSERT_GE(m.calls.size(), 1u);
            EXPECT_EQ(m.calls[0].action, row.action);
            EXPECT_EQ(m.calls[0].event, row.event);
            EXPECT_EQ(m.calls[0].state, static_cast<int>(row.state));
            EXPECT_EQ(m.calls[0].job, job);
            EXPECT_EQ(m.RunCount(static_cast<int>(i)), 1u);

            const SessionOutcome* out = nullptr;
            for (uint16_t k = 0; k < row.outcomeCount; ++k)
                if (static_cast<int>(row.outcomes[k].result) == result) out = &row.outcomes[k];
            if (!out) {
                EXPECT_EQ(posted, 0);
                EXPECT_EQ(m.GetCurrentState(), static_cast<int>(row.state));
                EXPECT_EQ(m.calls.size(), 1u);
                job->Release();
                continue;
            }
            EXPECT_EQ(m.GetCurrentState(), static_cast<int>(out->nextState));
            const int follow = m.FindRow(out->event, static_cast<int>(out->nextState));
            if (follow < 0) {
                EXPECT_EQ(posted, 14);
            } else if (table[follow].action == SessionAction::None) {
                EXPECT_EQ(posted, 8);
                EXPECT_EQ(m.calls.size(), 1u);
            } else {
                ASSERT_EQ(m.calls.size(), 2u);
                EXPECT_EQ(m.calls[1].action, table[follow].action);
                EXPECT_EQ(m.calls[1].event, out->event);
                EXPECT_EQ(posted, 0);
            }
            job->Release();
        }
    }
}

TEST(SessionStateMachine, RefusalsAndOncePerStateCounters) {
    StateRecorder m;
    EXPECT_EQ(m.PostEvent(SE_INIT, nullptr), 14);  // no table yet
    m.InitTable(SessionTable(), SS_IDLE);
    EXPECT_EQ(m.PostEvent(SE_EXECUTE, nullptr), 14);
    EXPECT_EQ(m.GetCurrentState(), SS_IDLE);

    // IDLE + SE_CONNECT runs Nop, enters CONNECTING and re-posts SE_CONNECT (ConnectIn once),
    // whose outcome ends on the SE_NONE row: 8.
    m.onAction = [](const StateRecorder::Call&) { return 0; };
    EXPECT_EQ(m.PostEvent(SE_CONNECT, nullptr), 8);
    ASSERT_EQ(m.calls.size(), 2u);
    EXPECT_EQ(m.calls[1].action, SessionAction::ConnectIn);
    EXPECT_EQ(m.GetCurrentState(), SS_CONNECTING);
    EXPECT_EQ(m.GetPreviousState(), SS_IDLE);
    // Again in CONNECTING: the once-per-state row refuses.
    EXPECT_EQ(m.PostEvent(SE_CONNECT, nullptr), 17);
    EXPECT_EQ(m.calls.size(), 2u);
    // A transition into the same state keeps the counter (SE_RECONNECT: 0 -> CONNECTING).
    m.PostEvent(SE_RECONNECT, nullptr);
    EXPECT_EQ(m.GetCurrentState(), SS_CONNECTING);
    EXPECT_EQ(m.PostEvent(SE_CONNECT, nullptr), 17);
    // Leaving and re-entering resets it: give up (1 -> DORMANT), then wake (-> CONNECTING).
    m.onAction = [](const StateRecorder::Call& c) { return c.action == SessionAction::ConnectIn && c.event == SE_CLOSED; };
    m.PostEvent(SE_CLOSED, nullptr);
    EXPECT_EQ(m.GetCurrentState(), SS_DORMANT);
    m.onAction = [](const StateRecorder::Call&) { return 0; };
    m.PostEvent(SE_ACTIVATE, nullptr);
    EXPECT_EQ(m.GetCurrentState(), SS_CONNECTING);
    const size_t before = m.calls.size();
    EXPECT_EQ(m.PostEvent(SE_CONNECT, nullptr), 8);
    EXPECT_EQ(m.calls.size(), before + 1);

    // A second InitTable keeps the table and the state.
    m.InitTable(SessionTable().first(5), SS_EXITING);
    EXPECT_EQ(m.GetCurrentState(), SS_CONNECTING);
    EXPECT_EQ(m.FindRow(SE_EXIT, SS_EXITING), 52);
}

TEST(SessionStateMachine, QueuedEventsReplayOnceInTheirStateOnly) {
    StateRecorder m;
    m.InitTable(SessionTable(), SS_IDLE);
    m.onAction = [](const StateRecorder::Call&) { return 0; };
    session_test::JobDouble* a = new session_test::JobDouble();
    session_test::JobDouble* b = new session_test::JobDouble();
    EXPECT_EQ(m.QueueEvent(SE_RUN_QUEUED, SS_WORKING, a), 0);
    EXPECT_EQ(m.QueueEvent(SE_RUN_QUEUED, SS_WORKING, b), 0);
    EXPECT_EQ(m.QueueEvent(SE_RUN_QUEUED, SS_IDLE, a), 14);
    EXPECT_EQ(m.QueueEvent(SE_CONNECT, SS_IDLE, a), 16);

    EXPECT_EQ(m.FlushState(SS_WORKING), 0);
    ASSERT_EQ(m.calls.size(), 2u);
    EXPECT_EQ(m.calls[0].action, SessionAction::InExecute);
    EXPECT_EQ(m.calls[0].state, SS_WORKING);
    EXPECT_EQ(m.calls[0].job, a);
    EXPECT_EQ(m.calls[1].job, b);
    EXPECT_EQ(m.GetCurrentState(), SS_IDLE);
    // Played once: a second flush finds nothing.
    m.FlushState(SS_WORKING);
    EXPECT_EQ(m.calls.size(), 2u);

    // A replayed entry that fails drops the rest of its batch: the first replay runs with the
    // machine still in IDLE (no row: 14), so the second never runs and is gone.
    EXPECT_EQ(m.QueueEvent(SE_RUN_QUEUED, SS_WORKING, a), 0);
    EXPECT_EQ(m.QueueEvent(SE_RUN_QUEUED, SS_WORKING, b), 0);
    EXPECT_EQ(m.ReplayPending(SS_WORKING), 14);
    m.FlushState(SS_WORKING);
    EXPECT_EQ(m.calls.size(), 2u);
    a->Release();
    b->Release();
}
