// The job calls: each request becomes one numbered engine job; an executed job's callback record
// waits under its index until the one answer that calls it.
#include <cstdio>
#include <cstring>

#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/JSON.h"

namespace {

// The text as UTF8String hands it over: up to its first zero byte.
std::string_view CText(const std::string& text) {
    // The view borrows the bytes of text, so that string must outlive it; "ab\0cd" gives "ab".
    const size_t nul = text.find('\0');
    return nul == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, nul);
}

std::string CacheJobData(const HQCacheReqParam& req, bool getCache, const std::string* operType) {
    // The fixed text is 49 characters and three 64-bit numbers add at most 60 digits, so 256 bytes
    // hold it without truncation.
    char text[256];
    std::snprintf(text, sizeof text, R"({"PageID":"%lu","BatchID":%lu,"ViewID":"%lu","GetCache":"%i")",
                  static_cast<unsigned long>(req.pageID), static_cast<unsigned long>(req.batchID),
                  static_cast<unsigned long>(req.viewID), getCache ? 1 : 0);
    // The closing brace is held back so that OperType can still be appended. Page 7, batch 3, view
    // 9 with getCache gives {"PageID":"7","BatchID":3,"ViewID":"9","GetCache":"1"}, BatchID being
    // the one bare number.
    std::string json = text;
    if (operType) json += R"(,"OperType":")" + *operType + "\"";
    return json + "}";
}

}  // namespace

// Advances the counter and returns its text form. Callers run this before the engine call, because
// they then pass m_nJobCurIndex itself as the job's index and both must name the same job. A
// number stays used even if the engine does not execute the job.
std::string SessionMgrBridge::NextKey() {
    ++m_nJobCurIndex;
    // Formatted signed although the counter is unsigned: past 2^31 the keys are negative texts.
    return std::to_string(static_cast<int32_t>(m_nJobCurIndex));
}

int64_t SessionMgrBridge::StoreIfExecuted(int result, const std::string& key, SessionCallParamRef cb) {
    // Only a result of exactly 1 files the record; with other results the table stays untouched
    // and the engine's result still goes back to the caller.
    if (result == 1) {
        // A job without a record clears its key, because once the counter has wrapped an older
        // record could still sit there and be called for this job's answer.
        if (cb) m_dictJobCB[key] = std::move(cb);
        else m_dictJobCB.erase(key);
    }
    return result;
}

// Common path of the text calls: cut both texts at their first zero byte, refuse empty ones,
// convert if asked, then draw a number and submit. Refusals return 0 before NextKey, so they use
// up no index.
int64_t SessionMgrBridge::CallTQLForm(const std::string& name, const std::string& text, int type, int jobType,
                                      bool gbk, const std::optional<std::string>& jobData, SessionCallParamRef cb) {
    const std::string_view fn = CText(name);
    std::string body(CText(text));
    if (fn.empty() || body.empty()) return 0;
    // Only the body is converted; the function name goes out as it came. A text that cannot be
    // converted ends the call with 0.
    if (gbk) {
        std::optional<std::string> converted = Utf8ToGbkString(body);
        if (!converted) return 0;
        body = std::move(*converted);
    }
    const std::string key = NextKey();
    // The choice depends on whether job data is present, not on its content: an empty string would
    // still take the job data call.
    const int result = jobData ? m_core.CallTQLJobData(fn, body, *jobData, m_nJobCurIndex, type, jobType)
                               : m_core.CallTQL(fn, body, m_nJobCurIndex, type, jobType);
    return StoreIfExecuted(result, key, std::move(cb));
}

int64_t SessionMgrBridge::CallTQL(const std::string& name, const std::string& text, int type, SessionCallParamRef cb) {
    return CallTQLForm(name, text, type, 5, false, std::nullopt, std::move(cb));
}

// Unlike the text calls, bytes is passed whole, zero bytes included, since it may be binary; only
// the name is cut at a zero byte.
int64_t SessionMgrBridge::CallTQLData(const std::string& name, const std::string& bytes, int type,
                                      SessionCallParamRef cb) {
    const std::string_view fn = CText(name);
    if (fn.empty() || bytes.empty()) return 0;
    const std::string key = NextKey();
    return StoreIfExecuted(m_core.CallTQLData(fn, bytes, m_nJobCurIndex, type, 5), key, std::move(cb));
}

int64_t SessionMgrBridge::CallTQL(const std::string& name, const std::string& text, const HQCacheReqParam& req,
                                  bool getCache, int type, SessionCallParamRef cb) {
    return CallTQLForm(name, text, type, 5, false, CacheJobData(req, getCache, nullptr), std::move(cb));
}

int64_t SessionMgrBridge::CallTQLGBK(const std::string& name, const std::string& text, int type,
                                     SessionCallParamRef cb) {
    return CallTQLForm(name, text, type, 5, true, std::nullopt, std::move(cb));
}

int64_t SessionMgrBridge::LoginTQL(const std::string& name, const std::string& text, int type,
                                   SessionCallParamRef cb) {
    // Differs from the plain CallTQL only in the job type, 2 instead of 5.
    return CallTQLForm(name, text, type, 2, false, std::nullopt, std::move(cb));
}

int64_t SessionMgrBridge::LoginTQLGBK(const std::string& name, const std::string& text, int type,
                                      SessionCallParamRef cb) {
    return CallTQLForm(name, text, type, 2, true, std::nullopt, std::move(cb));
}

namespace {
// Gate shared by both file calls: 0, 2, 6, 7, 9 and everything from 3000 up pass, while 1, 8, 2999
// or a negative type is refused.
bool FileCallType(int type) { return type == 0 || type == 2 || type == 6 || type == 7 || type == 9 || type >= 3000; }
}  // namespace

int64_t SessionMgrBridge::DownLoadFile(const std::string& local, const std::string& remote, int type,
                                       SessionCallParamRef cb) {
    // The paths are tested after the cut, so one that starts with a zero byte counts as empty. The
    // test comes before NextKey, so a refused call takes no number.
    if (!FileCallType(type) || CText(local).empty() || CText(remote).empty()) return 0;
    const std::string key = NextKey();
    return StoreIfExecuted(
        m_core.DownLoadFile(std::string(CText(local)), std::string(CText(remote)), m_nJobCurIndex, type), key,
        std::move(cb));
}

int64_t SessionMgrBridge::UpLoadFile(const std::string& local, const std::string& remote, uint64_t cover, int type,
                                     SessionCallParamRef cb) {
    if (!FileCallType(type) || CText(local).empty() || CText(remote).empty()) return 0;
    const std::string key = NextKey();
    // Only the low eight bits of cover reach the engine: 1 stays 1, 256 arrives as 0.
    return StoreIfExecuted(m_core.UpLoadFile(std::string(CText(local)), std::string(CText(remote)),
                                             static_cast<uint8_t>(cover), m_nJobCurIndex, type),
                           key, std::move(cb));
}

// Has no checks for empty input, so each call draws a number and reaches the engine. The entry is
// cut at its first zero byte, the data is not.
int64_t SessionMgrBridge::CallRaw(uint64_t cmdNo, const std::string& entry, const std::string& data, int type,
                                  SessionCallParamRef cb) {
    const std::string key = NextKey();
    return StoreIfExecuted(m_core.CallRaw(cmdNo, CText(entry), data, m_nJobCurIndex, type), key, std::move(cb));
}

int64_t SessionMgrBridge::CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge,
                                          const std::string& data, int type, SessionCallParamRef cb) {
    const std::string key = NextKey();
    // The body is adapted with the caller's own target; ChangeTarget is applied only to the target
    // handed to the engine.
    const std::string body = ChangeHQInfoBspNum(target, reqNo, data);
    const int result = m_core.CallRedirectJob(reqNo, ChangeTarget(target), useBridge, body,
                                              m_nJobCurIndex, ChangeSessionType(type));
    return StoreIfExecuted(result, key, std::move(cb));
}

namespace {
// Engine call shared by the redirect overloads that carry job data. It neither draws a number nor
// stores a record: the caller runs NextKey first, passes the index in and files the record
// afterwards.
struct RedirectWithData {
    SessionMgrBridge& bridge;
    qor::mobile::SessionMgr& core;
    int64_t operator()(uint64_t reqNo, uint64_t target, uint64_t useBridge, const std::string& data, int type,
                       const std::string& jobData, uint32_t index) const {
        const std::string body = bridge.ChangeHQInfoBspNum(target, reqNo, data);
        return core.CallRedirectJobData(reqNo, bridge.ChangeTarget(target), useBridge, body, jobData,
                                        index, bridge.ChangeSessionType(type));
    }
};
}  // namespace

int64_t SessionMgrBridge::CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge,
                                          const std::string& data, const HQCacheReqParam& req, bool getCache,
                                          int type, SessionCallParamRef cb) {
    const std::string key = NextKey();
    const int64_t result = RedirectWithData{*this, m_core}(reqNo, target, useBridge, data, type,
                                                           CacheJobData(req, getCache, nullptr), m_nJobCurIndex);
    return StoreIfExecuted(static_cast<int>(result), key, std::move(cb));
}

int64_t SessionMgrBridge::CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge,
                                          const std::string& data, const HQCacheReqParam& req, bool getCache,
                                          const std::string& operType, int type, SessionCallParamRef cb) {
    const std::string key = NextKey();
    // operType goes by address, so OperType is written even when the string is empty; the overload
    // without it passes null and leaves the key out.
    const int64_t result = RedirectWithData{*this, m_core}(reqNo, target, useBridge, data, type,
                                                           CacheJobData(req, getCache, &operType), m_nJobCurIndex);
    return StoreIfExecuted(static_cast<int>(result), key, std::move(cb));
}

int64_t SessionMgrBridge::CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge,
                                          const std::string& data, int type, SessionCallParamRef cb,
                                          bool updateHQDataMaintain) {
    const std::string key = NextKey();
    // The flag is inverted on its way into the text: updateHQDataMaintain true gives
    // {"NoUpdate":"0"}, false gives {"NoUpdate":"1"}.
    const std::string jobData = std::string(R"({"NoUpdate":")") + (updateHQDataMaintain ? "0" : "1") + "\"}";
    const int64_t result =
        RedirectWithData{*this, m_core}(reqNo, target, useBridge, data, type, jobData, m_nJobCurIndex);
    return StoreIfExecuted(static_cast<int>(result), key, std::move(cb));
}

int64_t SessionMgrBridge::CallHQStream(const std::string& name, const std::string& bytes, int type,
                                       SessionCallParamRef cb) {
    // The delegate is asked first, and any value it returns is final, even 0. Only an empty
    // optional falls through to the engine, which is why cb is not moved here.
    if (m_szcloudesdkNotify)
        if (std::optional<int64_t> taken = m_szcloudesdkNotify->DelegateHQStream(name, ns::Data::withString(bytes),
                                                                                 type, cb))
            return *taken;
    return CallTQLData(name, bytes, type, std::move(cb));
}

namespace {

// Low byte first, whatever the host's byte order: 4646 is 0x1226 and is stored as 26 12. The
// buffer must already reach past at + 1.
void Put16(std::string& out, size_t at, uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
int32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift, so a high top byte cannot overflow a
    // signed int; FF FF FF FF reads as -1. Reading bytewise also allows unaligned offsets.
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(uint16_t{p[0]} | uint16_t{p[1]} << 8); }

}  // namespace

int64_t SessionMgrBridge::CallPBJson(const std::string& name, const std::string& json, int type,
                                     SessionCallParamRef cb) {
    // With a delegate set its answer is final, and no value becomes 0; unlike CallHQStream,
    // nothing falls through to the code below.
    if (m_szcloudesdkNotify)
        return m_szcloudesdkNotify->DelegateHQPBJson(name, json, type, cb).value_or(0);
    if (!std::string_view(name).ends_with("PBZBCJ")) return 0;
    const std::optional<ns::Value> parsed = ns::JSON::parse(json);
    ns::DictRef values = parsed ? parsed->dictionary() : nullptr;
    if (!values) return 0;
    // The answer goes to OnGetTick2Recive first. The caller's record rides along as the option and
    // comes back there as callerRecord.
    auto record = SessionCallParam::makeWeak(self(), "OnGetTick2Recive:Option:", &SessionMgrBridge::OnGetTick2Recive,
                                         ns::Value(cb));
    // Request layout: number at 0, setcode at 2, code at 4 to 25, reverse flag at 26, start at 27,
    // wanted count at 31. Bytes 33 to 45 stay zero.
    std::string request(46, '\0');
    Put16(request, 0, 4646);
    Put16(request, 2, static_cast<uint16_t>(values->objectForKey("setcode").intValue()));
    // At most 22 code bytes: a longer code never spills into the next fields.
    const std::string code = values->objectForKey("code").stringValue();
    // A shorter code keeps zero padding: "600000" fills bytes 4 to 9 and leaves 10 to 25 zero.
    std::memcpy(request.data() + 4, code.data(), std::min<size_t>(code.size(), 22));
    const uint8_t reverse = static_cast<uint8_t>(values->objectForKey("bReverse").intValue());
    request[26] = static_cast<char>(reverse);
    int32_t start = values->objectForKey("startxh").intValue();
    // A reverse request with start 0, also the case if startxh is absent and reads as 0, is sent
    // with -1, four FF bytes; other starts go unchanged.
    if (reverse == 1 && start == 0) start = -1;
    Put32(request, 27, static_cast<uint32_t>(start));
    Put16(request, 31, static_cast<uint16_t>(values->objectForKey("wantNum").intValue()));
    return CallRedirectJob(4646, static_cast<uint64_t>(values->objectForKey("target").integerValue()), 0, request,
                           type, record);
}

// Turns the binary tick answer into JSON text, puts it back under KEY_DATA and passes the answer
// on to the caller's record. Missing or too short data yields an object without fields, and the
// caller is still called.
void SessionMgrBridge::OnGetTick2Recive(const ns::Value& answer, const ns::Value& callerRecord) {
    auto result = ns::Dictionary::make();
    ns::DictRef dict = answer.dictionary();
    ns::DataRef data = dict ? dict->objectForKey("KEY_DATA").data() : nullptr;
    // The head is 35 bytes; ticks past the answer's end are not read.
    if (data && data->length() >= 35) {
        const uint8_t* p = data->bytes();
        const size_t length = data->length();
        result->setObject(ns::Value(Get16(p)), "setcode");
        // The code may fill all 22 bytes with no terminating zero, so the search for its end is
        // bounded.
        const std::string_view codeBytes(reinterpret_cast<const char*>(p + 2), strnlen(reinterpret_cast<const char*>(p + 2), 22));
        result->setObject(ns::decode(codeBytes, ns::Encoding::GB18030).value_or(""), "code");
        result->setObject(ns::Value(Get32(p + 24)), "maxTic2Seq");
        const int16_t announced = Get16(p + 33);
        const size_t fit = (length - 35) / 14;
        // The announced count is trusted only as far as whole 14-byte ticks fit: 70 bytes hold (70
        // - 35) / 14 = 2, so 5 announced gives 2. A negative count gives 0.
        const size_t count = announced > 0 ? std::min<size_t>(static_cast<size_t>(announced), fit) : 0;
        result->setObject(ns::Value(static_cast<int16_t>(count)), "listItemArray_Count");
        auto head = ns::Array::make();
        // These names label the columns by position, so their order must match the order of the
        // add calls in the loop below.
        for (const char* h : {"Second", "Now", "NowVol", "Rest", "RestVol", "InOutFlag"}) head->add(ns::Value(h));
        result->setObject(ns::Value(head), "listHead");
        auto items = ns::Array::make();
        for (size_t i = 0; i < count; ++i) {
            // Tick 1 starts at 35 + 14 = 49. The highest offset read is t[13], the last byte of
            // the record, which the bound on count keeps inside the data.
            const uint8_t* t = p + 35 + 14 * i;
            auto tick = ns::Array::make();
            tick->add(ns::Value(Get32(t)));
            tick->add(ns::Value(Get32(t + 4)));
            tick->add(ns::Value(Get32(t + 8)));
            // Rest and RestVol are filled with constant zeros to keep InOutFlag in the sixth
            // column.
            tick->add(ns::Value(0));
            tick->add(ns::Value(0));
            // Read as signed, so a byte of FF becomes -1.
            tick->add(ns::Value(static_cast<int8_t>(t[13])));
            items->add(ns::Value(tick));
        }
        result->setObject(ns::Value(items), "listItemArray");
    }
    std::string text = ns::JSON::write(ns::Value(result), ns::JSON::Style::Pretty).value_or("{}");
    // Newlines inside JSON strings are written as escapes, so this removes only the line breaks of
    // the pretty layout; its other spacing stays.
    text = ReplaceAllString(text, "\n", "");
    if (dict) dict->setObject(text, "KEY_DATA");
    // If the request was made without a record there is nothing to perform, and the answer ends
    // here.
    if (auto caller = callerRecord.objectAs<SessionCallParam>()) caller->perform(answer);
}
