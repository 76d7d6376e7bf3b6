/*
 * Answers quote requests by looking up their number in a table of answerers, which build the
 * answer from CoreQuoteMarket or CoreQuoteFiles. Each stock has a step that a push round advances
 * and the market answers then use, so a request made after a push sees the state that was pushed.
 * Subscriptions arriving through the server decide which stocks a round covers. The table, the
 * subscriptions and the steps are shared under one mutex, which is released before an answerer
 * runs or a push is sent.
 */
#include "tests/peers/quote/CoreQuoteDesk.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>

#include "tests/peers/quote/CoreQuoteFiles.h"
#include "tests/peers/quote/CoreQuoteMarket.h"

namespace qor::peers {

namespace {

// Low byte first: the bytes 0x2A 0x12 read as 4650. A string too short for both bytes gives 0.
uint16_t U16(const std::string& b, size_t at) { return b.size() >= at + 2 ? uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8) : 0; }

std::string CodeAt(const std::string& b, size_t at) {
    // substr throws when its start lies beyond the end, so a short body gives an empty code
    // instead.
    if (b.size() < at) return {};
    const std::string field = b.substr(at, 22);
    return field.substr(0, field.find('\0'));
}

std::string Key(const std::string& code, int setcode) { return code + "," + std::to_string(setcode); }

int LocalDate() {
    const time_t now = std::time(nullptr);
    std::tm f{};
    localtime_r(&now, &f);
    return (f.tm_year + 1900) * 10000 + (f.tm_mon + 1) * 100 + f.tm_mday;
}

// Empty items in the middle are kept, so cells stay in their columns: "a||b" gives three items. A
// trailing separator adds none: "a|b|" gives two.
std::vector<std::string> Split(const std::string& line, char by) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string item;
    while (std::getline(s, item, by)) out.push_back(item);
    return out;
}

// The length goes in front, low byte first: 300 bytes give 0x2C 0x01. Two bytes hold it, so a
// record must stay below 65,536 bytes.
std::string Block(const std::string& record) {
    return std::string{char(record.size() & 0xFF), char(record.size() >> 8)} + record;
}

std::string U32(uint32_t v) {
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

}  // namespace

CoreQuoteDesk::CoreQuoteDesk() {
    namespace M = CoreQuoteMarket;
    // The 26 bytes are two skipped here, two of setcode and 22 of code. A stock not seen before
    // gets step 0. The lock ends with the call, so an answerer may take the mutex again
    // afterwards.
    auto stock = [this](const std::string& r, SandboxSecurity* s, int* step) {
        if (r.size() < 26) return false;
        *s = M::security(int16_t(U16(r, 2)), CodeAt(r, 4));
        std::lock_guard lock(m_mutex);
        *step = m_steps[Key(s->code, s->setcode)];
        return true;
    };
    auto levels = [](const std::string& r, size_t at) { return r.size() > at && r[at] == 10 ? 10 : 5; };
    m_answerers[4650] = [=, this](const std::string& r) -> std::optional<std::string> {
        // Tried before the stock lookup, so a code with a rate answer gets no step and leaves the
        // subscriptions alone.
        if (r.size() >= 26)
            if (auto rate = CoreQuoteFiles::rateAnswer(int16_t(U16(r, 2)), CodeAt(r, 4))) return rate;
        SandboxSecurity s;
        int step;
        if (!stock(r, &s, &step)) return std::nullopt;
        const int n = levels(r, 31);
        std::lock_guard lock(m_mutex);
        // The depth last asked for also sets the depth of later pushes, but only for a stock
        // already subscribed; asking does not subscribe it.
        if (m_subscribed.count(Key(s.code, s.setcode))) m_subscribed[Key(s.code, s.setcode)] = n;
        return M::hqInfoAnswer(s, step, n, LocalDate());
    };
    // The helper lambdas are locals of the constructor, so each answerer holds its own copies.
    m_answerers[4653] = [=](const std::string& r) -> std::optional<std::string> {
        SandboxSecurity s;
        int step;
        if (!stock(r, &s, &step)) return std::nullopt;
        return M::zstAnswer(s, step, LocalDate());
    };
    m_answerers[4655] = [=](const std::string& r) -> std::optional<std::string> {
        SandboxSecurity s;
        int step;
        if (!stock(r, &s, &step) || r.size() < 36) return std::nullopt;
        return M::tickAnswer(s, step, int16_t(U16(r, 34)));
    };
    m_answerers[4654] = [=](const std::string& r) -> std::optional<std::string> {
        SandboxSecurity s;
        int step;
        if (!stock(r, &s, &step) || r.size() < 28) return std::nullopt;
        return M::fxtAnswer(s, step, U16(r, 26));
    };
    m_answerers[4680] = [=](const std::string& r) -> std::optional<std::string> {
        SandboxSecurity s;
        int step;
        if (!stock(r, &s, &step)) return std::nullopt;
        // Here the depth byte follows the code directly, at 26 rather than 31, so levels is not
        // used.
        return M::pushRecord(s, step, r.size() > 26 && r[26] == 10 ? 10 : 5);
    };
    m_answerers[4679] = [=](const std::string& r) -> std::optional<std::string> {
        SandboxSecurity s;
        int step;
        if (!stock(r, &s, &step) || r.size() < 93) return std::nullopt;
        const int want = U16(r, 91);
        // A count of 0 in the request means 30.
        return M::pageAllAnswer(s, step, levels(r, 31), want > 0 ? want : 30, LocalDate());
    };
    m_answerers[4629] = [](const std::string& r) -> std::optional<std::string> { return CoreQuoteFiles::infoAnswer(r); };
    m_answerers[4631] = [](const std::string& r) -> std::optional<std::string> { return CoreQuoteFiles::pieceAnswer(r); };
}

// The pusher thread uses the members, so it has to be joined before they go.
CoreQuoteDesk::~CoreQuoteDesk() { StopPushing(); }

bool CoreQuoteDesk::Answer(uint16_t reqNo, Answerer answerer) {
    std::lock_guard lock(m_mutex);
    // emplace keeps an existing entry, so a number already taken, a built-in one included, returns
    // false and its answerer stays.
    return m_answerers.emplace(reqNo, std::move(answerer)).second;
}

std::optional<std::string> CoreQuoteDesk::Redirect(uint16_t reqNo, const std::string& body) {
    // The delay comes before the failure check, so failing requests are slowed as well.
    if (const int delay = m_delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (m_failing) return std::nullopt;
    Answerer answerer;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_answerers.find(reqNo);
        if (it == m_answerers.end()) return std::nullopt;
        // Copied so that it can run without the mutex, which the built-in answerers lock
        // themselves.
        answerer = it->second;
    }
    return answerer(body);
}

void CoreQuoteDesk::Serve(::peers::InetServer& server, NamedCall otherCalls) {
    m_server = &server;
    for (uint16_t cmd : {uint16_t(9908), uint16_t(9918)}) {
        // The handlers keep a pointer to this desk, so it must outlive their use by the server.
        server.OnReply(cmd, [this](const ::peers::SkepPacket& request) {
            ::peers::InetServer::Reply reply;
            const std::optional<std::string> answer =
                request.option.size() >= 2 ? Redirect(U16(request.option, 0), request.body) : std::nullopt;
            if (answer) {
                reply.fragments.push_back({"", *answer});
            } else {
                // An unknown number, a body that is too short and a desk set to fail all end in
                // this one error.
                reply.errorCode = -1;
                reply.errorText = "no such quote request";
            }
            return reply;
        });
    }
    server.On(9803, [this, otherCalls](const ::peers::SkepPacket& request) {
        const std::string name = request.option.substr(0, request.option.find('\0'));
        if (name == "FastHQ.Subscribe") return Subscribe(request.body);
        return otherCalls(request);
    });
}

std::string CoreQuoteDesk::Subscribe(const std::string& ixText) {
    // "IX,...", then the tag line "1,CODE|2,SC|...", then one row per stock.
    std::vector<std::string> lines = Split(ixText.substr(0, ixText.find('\0')), '\n');
    std::map<std::string, size_t> column;
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 1; i < lines.size(); ++i) {
            std::string line = lines[i];
            // Without this the last cell of a row would keep the carriage return and match neither
            // its column name nor its value.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::vector<std::string> cells = Split(line, '|');
            // The first line that names a column is the tag line: "1,CODE|2,SC" puts CODE at 0 and
            // SC at 1, and the row "600000|1" then gives the key "600000,1".
            if (column.empty()) {
                for (size_t c = 0; c < cells.size(); ++c) {
                    const size_t comma = cells[c].find(',');
                    if (comma != std::string::npos) column[cells[c].substr(comma + 1)] = c;
                }
                continue;
            }
            // A missing column or a short row reads as empty, so a row without OperType
            // subscribes.
            auto cell = [&](const char* key) {
                auto it = column.find(key);
                return it != column.end() && it->second < cells.size() ? cells[it->second] : std::string();
            };
            const std::string key = cell("CODE") + "," + cell("SC");
            if (cell("CODE").empty()) continue;
            if (cell("OperType") == "0") m_subscribed.erase(key);
            else m_subscribed.emplace(key, 5);
        }
    }
    return "IX,SPEC=2594,STRUCT=FastHQ.Subscribe\r\n0||1|||\r\n1,RESULT|\r\n0|\r\n";
}

void CoreQuoteDesk::PushRound() {
    std::vector<std::pair<std::string, int>> stocks;
    std::map<std::string, int> steps;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, levels] : m_subscribed) {
            // Steps advance even while no server is set. The first round after step 0 pushes step
            // 1.
            ++m_steps[key];
            stocks.push_back({key, levels});
            steps[key] = m_steps[key];
        }
    }
    if (!m_server) return;
    for (const auto& [key, levels] : stocks) {
        const size_t comma = key.rfind(',');
        const SandboxSecurity s = CoreQuoteMarket::security(int16_t(std::stoi(key.substr(comma + 1))), key.substr(0, comma));
        ::peers::SkepPacket push;
        push.cmd = 200;  // a routed push: type, option, then the quote record as one block
        push.msgType = 2;
        push.body = U32(111) + U32(0) + Block(CoreQuoteMarket::pushRecord(s, steps[key], levels));
        m_server->Push(push);
    }
}

void CoreQuoteDesk::StartPushing(int intervalMs) {
    // Assigning to a thread that is still joinable would end the process, so an earlier pusher is
    // joined first.
    StopPushing();
    m_stop = false;
    m_pusher = std::thread([this, intervalMs] {
        std::unique_lock lock(m_mutex);
        // False after a full interval, which runs a round; true as soon as m_stop is set, which
        // ends the loop. The first round thus comes one interval after the start.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; })) {
            // PushRound takes the same mutex.
            lock.unlock();
            PushRound();
            lock.lock();
        }
    });
}

void CoreQuoteDesk::StopPushing() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the notification cannot fall between the pusher's check and its
        // sleep. The join waits outside the lock, which the pusher needs to leave its wait.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_pusher.joinable()) m_pusher.join();
}

std::vector<std::string> CoreQuoteDesk::Subscribed() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& [key, levels] : m_subscribed) out.push_back(key);
    return out;
}

int CoreQuoteDesk::StepOf(const std::string& code, int setcode) {
    std::lock_guard lock(m_mutex);
    // find, unlike the indexing used elsewhere, adds no entry for an unknown stock.
    auto it = m_steps.find(Key(code, setcode));
    return it == m_steps.end() ? 0 : it->second;
}

}  // namespace qor::peers
