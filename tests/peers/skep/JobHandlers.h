#pragma once
// The engine job library's server side on the fake SKEP server (family 11): named calls (9803,
// dispatched by the call name in the option area, with "RI" route values and answers in several
// fragments), the account check "checkacc", redirect (9908/9918) and version (9909).
//
// Every named call is recorded with its name, its JSON call options and its body.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/skep/SkepFamilyServer.h"

namespace peers {

struct NamedCall {
    std::string name;
    std::string options;  // the JSON text as sent ("" without members)
    std::string body;
};

// One answer fragment of a named call: its option area (JSON text, may be empty) and body.
struct CallFragment {
    std::string option;
    std::string body;
};

class JobHandlers {
public:
    // The answer fragments of a call; an error (code, text) alone, or after the fragments, which
    // then break off.
    struct Reply {
        std::vector<CallFragment> fragments;
        // Fragments made one at a time after `fragments`, until it returns false: a long answer
        // (a file) is then sent while the rest is still being cut, and never held whole.
        std::function<bool(CallFragment&)> more;
        // The connection closes after the fragments, none of them final: a link lost mid-answer.
        bool closeAfter = false;
        int32_t errorCode = 0;
        std::string errorText;
    };
    using CallHandler = std::function<Reply(const NamedCall&)>;

    // Registers the handlers on the server; the object must outlive the server's connections.
    void Install(SkepFamilyServer& server);
    // A named call's handler; calls without one echo their body in one fragment.
    void OnCall(const std::string& name, CallHandler handler);
    std::vector<NamedCall> Calls();

    // The route value "RI" the fake hands out to calls asking with "RIR".
    std::string routeValue = "route-1";
    // The password "checkacc" accepts.
    std::string goodPassword = "secret";
    // Whether Calls() keeps every call; a benchmark moving large files turns it off, so the fake
    // does not hold a copy of every block it was sent.
    bool keepCalls = true;

    // The answer a named call gets (also for writing fuzz seeds without a connection).
    Reply Dispatch(const NamedCall& call);
    // Sends a reply to the request as a named call's answer goes out (also for other commands).
    static void Send(SkepFamilyServer::Conn& conn, const SkepPacket& request, Reply reply);

    // Splits an option area "name\0json\0"; false when it is malformed.
    static bool SplitOptionArea(const std::string& area, std::string* name, std::string* json);
    // The answer body of "checkacc": 4-byte length, then the text.
    static std::string CheckAccAnswer(const std::string& text);

private:
    std::mutex mutex_;
    std::map<std::string, CallHandler> handlers_;
    std::vector<NamedCall> calls_;
};

}  // namespace peers
