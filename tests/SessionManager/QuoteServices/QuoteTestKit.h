// The quote services' test kit: a temporary folder, a clock with a fixed UTC+8 zone that tests
// move by hand, and a core whose main-thread timers fire when a test runs them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace quote_test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-quote-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quote_test

#include <cstdarg>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "SessionManager/QuoteServices/QuoteClock.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

namespace quote_test {

namespace qm = qor::mobile;

// A clock moved by hand, in a fixed UTC+8 zone.
class FakeClock : public qm::QuoteClock {
public:
    int64_t now = 1765679400;  // 2025-12-14 10:30:00 UTC+8
    int64_t ms = 0;            // below the second of `now`
    int64_t Now() override { return now; }
    int64_t NowMs() override { return now * 1000 + ms; }
    void AdvanceMs(int64_t by) {
        const int64_t total = NowMs() + by;
        now = total / 1000;
        ms = total % 1000;
    }
    std::tm LocalTime(int64_t t) override { return qm::UtcTime(t + 8 * 3600); }
    // Sets the clock to a local (UTC+8) date and time.
    void SetLocal(int ymd, int hh, int mm, int ss = 0) {
        std::tm f{};
        f.tm_year = ymd / 10000 - 1900, f.tm_mon = ymd / 100 % 100 - 1, f.tm_mday = ymd % 100;
        f.tm_hour = hh, f.tm_min = mm, f.tm_sec = ss;
        now = int64_t(timegm(&f)) - 8 * 3600;
    }
};

// An engine job as the quote session's jobs answer their options, with a push's type and body.
class QuoteJob : public session_test::OptionJob<std::vector<uint8_t>> {
public:
    explicit QuoteJob(std::string cls) : OptionJob(std::move(cls)) {}
    static QuoteJob* Redirect(int reqNo, const std::vector<uint8_t>& body, const std::string& jobData = "") {
        auto* job = new QuoteJob("CTAJob_Redirect");
        job->ints_["ReqNo"] = reqNo;
        job->body_ = body;
        job->texts_["JobDataString"] = jobData;
        return job;
    }
    static QuoteJob* Push(uint32_t type, const std::vector<uint8_t>& record) {
        auto* job = new QuoteJob("CTAJob_PushingX7ByRoute");
        job->ints_["PushType"] = int(type);
        job->push_ = {uint8_t(record.size()), uint8_t(record.size() >> 8)};
        job->push_.insert(job->push_.end(), record.begin(), record.end());
        return job;
    }
    std::string text(const std::string& key) { return texts_.count(key) ? texts_[key] : ""; }
    int integer(const std::string& key) { return ints_.count(key) ? ints_[key] : 0; }

private:
    ~QuoteJob() override = default;
};

// The quote session: what it was asked to execute and what it was handed as received (with the
// event number).
class QuoteSession : public service_test::FakeSession {
public:
    QuoteSession() : FakeSession("HQSession") {}
    ~QuoteSession() override {
        for (auto* j : sent) j->Release();
        for (auto& e : events) e.second->Release();
    }
    int Execute(qor::taapi::IJob* job) override {
        if (refuse != 0) return refuse;
        job->Set("AddRef");
        sent.push_back(static_cast<QuoteJob*>(job));
        return 0;
    }
    qor::taapi::IJob* CreateJob(const char* cls, int type, void*) override {
        auto* job = new QuoteJob(cls);
        job->Set("JobType", type);
        lastCreated = job;
        return job;
    }
    int OnJobEvent(qm::EventRecord* event) override {
        event->job->Set("AddRef");
        events.push_back({event->type, static_cast<QuoteJob*>(event->job)});
        return 0;
    }
    int GetOpt(const char* key, ...) override {
        if (std::string(key) != "ServerNow" || serverNow.empty()) return 0;
        va_list args;
        va_start(args, key);
        char* buffer = va_arg(args, char*);
        const int size = va_arg(args, int);
        va_end(args);
        std::snprintf(buffer, size_t(size), "%s", serverNow.c_str());
        return 0;
    }
    // The executed jobs of a class ("CTAJob_Redirect", "CTAJob_InetTQL").
    std::vector<QuoteJob*> Sent(const std::string& cls) {
        std::vector<QuoteJob*> out;
        for (auto* j : sent)
            if (j->cls() == cls) out.push_back(j);
        return out;
    }
    std::vector<int> SentReqNos() {
        std::vector<int> out;
        for (auto* j : Sent("CTAJob_Redirect")) out.push_back(j->integer("ReqNo"));
        return out;
    }
    std::vector<QuoteJob*> sent;
    std::vector<std::pair<int, QuoteJob*>> events;
    std::string serverNow;
    int refuse = 0;  // what Execute answers instead of taking the job
    QuoteJob* lastCreated = nullptr;  // borrowed
};

// A quote session that lets go of what it is handed at once, so a long run (a benchmark, a fuzz
// target) holds no growing list.
class DrainSession : public QuoteSession {
public:
    int OnJobEvent(qm::EventRecord*) override { return 0; }
    int Execute(qor::taapi::IJob*) override { return 0; }
};

// A session manager over sessions the test owns (by name); sessions it is asked to create come
// from `make` when set.
class SessionsDouble : public qm::ISessionManager {
public:
    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    int Init(const char*) override { return 0; }
    void Uninit() override {}
    qm::ISession* CreateSession(const char* name, bool) override {
        const std::string n = name ? name : "";
        if (!byName.count(n) && make) byName[n] = make(n);
        // Lent, as the real manager does: a caller that keeps it adds its own reference.
        return byName.count(n) ? byName[n] : nullptr;
    }
    int DestroySession(const char* name) override {
        destroyed.push_back(name ? name : "");
        byName.erase(name ? name : "");
        return 0;
    }
    int RemoveSession(qm::ISession*) override { return 0; }
    qm::ISession* GetSession(const char* name) override {
        auto it = byName.find(name ? name : "");
        return it == byName.end() ? nullptr : it->second;
    }
    qm::ISession* GetSessionByClient(qor::taapi::IClient*) override { return nullptr; }
    int GetMsg(qm::ISession**, int*, qor::taapi::IJob**) override { return 0; }
    int PostMsg(qm::ISession*, int, qor::taapi::IJob*) override { return 0; }
    qor::taapi::IEngine* GetEngine() override { return nullptr; }
    qor::taapi::IJobQueue* GetJobQueue() override { return nullptr; }
    qor::taapi::IJobQueue* GetSyncQueue() override { return nullptr; }
    int AddEventHook(qm::IEventHook*) override { return 0; }
    int RemoveEventHook(qm::IEventHook*) override { return 0; }
    void Stop() override {}
    bool IsStopping() override { return false; }

    std::map<std::string, qm::ISession*> byName;
    std::function<qm::ISession*(const std::string&)> make;
    std::vector<std::string> destroyed;
};

// A core whose main-thread timers a test fires by id, and whose clients are quote sessions.
class TimerCore : public service_test::FakeAppCore {
public:
    qm::ISessionManager* GetSessionManager() override { return &sessions; }
    SessionsDouble sessions;
    unsigned SetTimer(unsigned seconds, qm::IMBTimer* timer, bool) override {
        timers[++next] = {seconds, timer};
        return next;
    }
    void KillTimer(unsigned id) override { timers.erase(id); }
    void Fire(unsigned id) {
        auto it = timers.find(id);
        if (it != timers.end()) it->second.second->OnTimer(id);
    }
    // The intervals of the live timers of one receiver.
    std::vector<unsigned> IntervalsOf(qm::IMBTimer* timer) {
        std::vector<unsigned> out;
        for (auto& [id, t] : timers)
            if (t.second == timer) out.push_back(t.first);
        return out;
    }
    std::map<unsigned, std::pair<unsigned, qm::IMBTimer*>> timers;
    unsigned next = 0;
};

}  // namespace quote_test
