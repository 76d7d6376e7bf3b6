#include "tests/peers/skep/JobHandlers.h"

namespace peers {

namespace {

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// Takes the fragment's texts over rather than copying them: a file block is otherwise copied
// once more per answer.
std::string AnswerPacket(const SkepPacket& request, CallFragment& f, bool last, int crypt) {
    SkepPacket a;
    a.id = request.id;
    a.cmd = request.cmd;
    a.msgType = request.msgType;
    a.head = request.head;
    a.path = request.path;
    a.option = std::move(f.option);
    a.body = std::move(f.body);
    a.fragment = last ? 100 : 1;
    a.compress = 0;
    a.crypt = crypt;
    return EncodeSkepAnswer(SkepFamily::F11, a, {});
}

constexpr size_t kStreamBytes = 256 << 10;

}  // namespace

bool JobHandlers::SplitOptionArea(const std::string& area, std::string* name, std::string* json) {
    size_t end = area.find('\0');
    if (end == std::string::npos) return false;
    size_t second = area.find('\0', end + 1);
    if (second == std::string::npos) {
        // A name alone (the file service's block and end calls).
        *name = area.substr(0, end);
        json->clear();
        return end + 1 == area.size();
    }
    *name = area.substr(0, end);
    *json = area.substr(end + 1, second - end - 1);
    return true;
}

std::string JobHandlers::CheckAccAnswer(const std::string& text) {
    return Le32(static_cast<uint32_t>(text.size())) + text;
}

void JobHandlers::OnCall(const std::string& name, CallHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[name] = std::move(handler);
}

std::vector<NamedCall> JobHandlers::Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

JobHandlers::Reply JobHandlers::Dispatch(const NamedCall& call) {
    CallHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (keepCalls) calls_.push_back(call);
        auto it = handlers_.find(call.name);
        if (it != handlers_.end()) handler = it->second;
    }
    if (handler) return handler(call);
    Reply reply;
    if (call.name == "checkacc") {
        bool good = call.body.find("'PSWD':'" + goodPassword + "'") != std::string::npos;
        reply.fragments.push_back({"", CheckAccAnswer(good ? "[[0, 'ok']]" : "[[-1, 'bad password']]")});
        return reply;
    }
    // A call asking for a route value gets one in its answer's option area.
    std::string option = call.options.find("\"RIR\"") != std::string::npos ? "{\"RI\":\"" + routeValue + "\"}" : "";
    reply.fragments.push_back({option, call.body});
    return reply;
}

void JobHandlers::Send(SkepFamilyServer::Conn& conn, const SkepPacket& request, Reply reply) {
    size_t given = 0;
    auto next = [&reply, &given](CallFragment& f) {
        if (given < reply.fragments.size()) {
            f = std::move(reply.fragments[given++]);
            return true;
        }
        return reply.more && reply.more(f);
    };
    CallFragment current;
    bool have = next(current);
    if (!have) {
        conn.Error(request, reply.errorCode, reply.errorText);
        return;
    }
    // Fragments followed by an error or a close: the answer breaks off after them.
    const bool cut = reply.errorCode != 0 || reply.closeAfter;
    std::string out;
    while (have) {
        CallFragment following;
        const bool more = next(following);
        std::string packet = AnswerPacket(request, current, !cut && !more, 0);
        // A long answer goes out as it is encoded, so the client reads while the rest is made;
        // a large packet goes out by itself rather than through one more copy into the batch.
        if (packet.size() >= kStreamBytes / 8) {
            conn.Raw(out);
            out.clear();
            conn.Raw(packet);
        } else {
            out += packet;
        }
        if (out.size() >= kStreamBytes) {
            conn.Raw(out);
            out.clear();
        }
        current = std::move(following);
        have = more;
    }
    if (reply.closeAfter) {
        conn.Raw(out);
        conn.Close();
        return;
    }
    if (cut) out += EncodeSkepError(SkepFamily::F11, request.id, reply.errorCode, reply.errorText);
    conn.Raw(out);
}

void JobHandlers::Install(SkepFamilyServer& server) {
    server.On(9803, [this](SkepFamilyServer::Conn& conn, const SkepPacket& request) {
        NamedCall call;
        if (!SplitOptionArea(request.option, &call.name, &call.options)) {
            conn.Error(request, -1, "bad option area");
            return;
        }
        call.body = request.body;
        Send(conn, request, Dispatch(call));
    });
    // Redirect: the answer names what was asked for: "to <request> at <target>[ via bridge]: body".
    for (uint16_t cmd : {uint16_t(9908), uint16_t(9918)}) {
        server.On(cmd, [](SkepFamilyServer::Conn& conn, const SkepPacket& request) {
            if (request.option.size() < 3) {
                conn.Error(request, -2, "short redirect");
                return;
            }
            auto b = reinterpret_cast<const uint8_t*>(request.option.data());
            std::string text = "to " + std::to_string(b[0] | (b[1] << 8)) + " at " + std::to_string(b[2]);
            if (request.option.size() >= 4 && b[3] == 1) text += " via bridge";
            conn.Answer(request, text + ": " + request.body);
        });
    }
    // Version: echoes the 22-byte record.
    server.On(9909, [](SkepFamilyServer::Conn& conn, const SkepPacket& request) { conn.Answer(request, request.body); });
}

}  // namespace peers
