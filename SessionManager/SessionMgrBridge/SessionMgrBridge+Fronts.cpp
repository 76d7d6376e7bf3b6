// The fronts over the core's data services: the level-2 adapter, batch numbers and rates, quote
// maintenance subscriptions, the HQ stream delegate, watch-list groups, cloud sync, secured files,
// the level-1 forcing rules, passwords, watch-list runs and upgrades. Each front finds its service
// by name; a missing service makes it answer its failure (nothing, 0, nil or false).
#include <cstdio>
#include <cstring>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"

using qor::mobile::IDataService;
using qor::mobile::IMBClient;

namespace {

// CreateGroup is refused once the list holds this many. The count comes from GetAllGroup, which
// leaves out "JY_WDCC", so that group does not use up a place.
constexpr int kMaxGroups = 400;
// Measured on the UTF-8 name, not on its GBK form. Sixteen Chinese characters of three bytes each
// make 48 and pass; seventeen make 51 and are refused.
constexpr size_t kMaxGroupNameBytes = 48;
// Compared with the count before an addition: AddVAD passes with 699 members in the group and is
// refused with 700.
constexpr int kMaxGroupItems = 700;

// An empty result means that the input was empty or could not be converted. Callers test for it
// where an empty text must not reach a service.
std::string Gbk(const std::string& utf8) { return Utf8ToGbkString(utf8).value_or(""); }

std::string PrettyJson(const ns::Value& v) { return ns::JSON::write(v, ns::JSON::Style::Pretty).value_or(""); }

// The start operation of a service (name empty, no data).
int Start(IDataService* service) {
    // A null service, or one that is not derived from CDataServiceBase, gives 0 and nothing runs.
    auto* base = dynamic_cast<qor::mobile::CDataServiceBase*>(service);
    return base ? base->Run(0, "", 0) : 0;
}

// Stops at the first zero byte or at the buffer's end, so a buffer that the service filled to its
// last byte needs no terminator.
std::string BufferText(const std::vector<char>& buffer) { return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size())); }

}  // namespace

// Asks for the service without a client. Services that work for one session are fetched with their
// client instead, as UpdateRun does. The result may be null, and callers must test it.
IDataService* SessionMgrBridge::SharedService(const char* name) {
    qor::mobile::IAppCore* core = m_core.Core();
    return core ? core->GetDataService(nullptr, name) : nullptr;
}

// ---- level-2 adapter, connection test, batch numbers, rate ------------------------------------------

void SessionMgrBridge::SetSZClodeData(const std::string& text) {
    // The text is passed as a C string without a length, so an embedded zero byte would end it.
    IDataService* adapter = m_core.GetProtocolSZSDK2QORSrc();
    if (adapter && !text.empty()) adapter->SetValue("SetAnsData", text.c_str());
}

void SessionMgrBridge::SetSZClodePushData(const std::string& data, const std::string& code, uint64_t setCode) {
    IDataService* adapter = m_core.GetProtocolSZSDK2QORSrc();
    if (adapter && !data.empty() && !code.empty())
        adapter->SetValue("SetPushData", data.c_str(), code.c_str(), static_cast<int>(setCode));
}

void SessionMgrBridge::CheckLevel2ConnectStat() {
    qor::mobile::IAppCore* core = m_core.Core();
    // The test service is tied to the quote session's client, so without that client nothing is
    // started. A client that is not null also proves that core is not null, which the next line
    // relies on.
    IMBClient* client = core ? core->GetMBClient("HQSession") : nullptr;
    if (IDataService* test = client ? core->GetDataService(client, "TPConTestSvc") : nullptr) Start(test);
}

uint64_t SessionMgrBridge::GenerateBatchID() {
    IDataService* cache = SharedService("DataCache");
    if (!cache) return 0;
    // Starts at 0, so a service that writes nothing gives the same answer as a missing one.
    // Callers have to treat 0 as no batch number.
    uint32_t batch = 0;
    cache->GetValue("GetBatchID", &batch);
    return batch;
}

std::string SessionMgrBridge::GetHK2RMBRate() {
    // Stays 0 when there is no service, which gives "0.0000" and not an empty text. A rate of
    // 0.875 gives "0.8750".
    float rate = 0;
    if (IDataService* rates = SharedService("ExchangeRateSvc")) rates->GetValue("GetHK2RMBRate", &rate);
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(rate));
    return text;
}

// ---- quote maintenance and the HQ stream ------------------------------------------------------------

void SessionMgrBridge::HQDataMaintainSubscribeStock(const std::string& code, int64_t setCode, int serverType) {
    IDataService* maintain = SharedService("HQDataMaintainSvr");
    if (maintain && !code.empty())
        maintain->SetValue("SubscribeStock", code.c_str(), static_cast<int>(setCode), serverType);
}

void SessionMgrBridge::HQDataMaintainUnSubscribeStock(const std::string& code, int64_t setCode) {
    IDataService* maintain = SharedService("HQDataMaintainSvr");
    if (maintain && !code.empty()) maintain->SetValue("UnSubscribeStock", code.c_str(), static_cast<int>(setCode));
    // Counterpart of the stream subscription in HQDataMaintainSubscribeStockEx, with the same
    // target 4 and type 0. It does not depend on the maintenance service, and with no server type
    // to test here it is sent for set code 1 in general.
    if (setCode == 1 && m_szcloudesdkNotify)
        m_szcloudesdkNotify->DelegateHQStreamUnSubscribeStock(code, 1, 4, 0, nullptr);
}

void SessionMgrBridge::HQDataMaintainMoreSubscribeStock(int64_t viewId, const ns::ArrayRef& list) {
    IDataService* maintain = SharedService("HQDataMaintainSvr");
    if (!maintain) return;
    // A null list is sent as an empty JSON array, so the service still gets the call for this
    // view.
    const std::string json = PrettyJson(ns::Value(list ? list : ns::Array::make()));
    // view and json are named variables because the service is given pointers into them; they have
    // to live until SetValue returns.
    const std::string view = std::to_string(viewId);
    maintain->SetValue("MoreSubscribeStock", view.c_str(), json.c_str());
}

void SessionMgrBridge::HQDataMaintainSubscribeStockEx(const std::string& code, int64_t setCode, int serverType,
                                                      const ns::DictRef& param) {
    // Noted before the service is looked up, so the two members hold the last request even when
    // the code is empty or the service is missing.
    m_lastSubscribeStockCode = code;
    m_lastSubscribeStockSetcode = setCode;
    IDataService* maintain = SharedService("HQDataMaintainSvr");
    if (maintain && !code.empty()) {
        const std::string json = PrettyJson(ns::Value(param ? param : ns::Dictionary::make()));
        maintain->SetValue("SubscribeStockEx", code.c_str(), static_cast<int>(setCode), serverType, json.c_str());
    }
    // The stream follows only for server type 1 together with set code 1, whether or not the
    // maintenance service took the request.
    if (serverType == 1 && setCode == 1 && m_szcloudesdkNotify)
        m_szcloudesdkNotify->DelegateHQStreamSubscribeStock(code, 1, 4, 0, nullptr);
}

bool SessionMgrBridge::HQStreamSubscribeStock(const std::string& code, int64_t setCode, uint64_t target, int type,
                                              SessionCallParamRef callback) {
    if (!m_szcloudesdkNotify) return false;
    // The delegate may give no answer at all. That counts as false, the same as having no
    // delegate.
    return m_szcloudesdkNotify->DelegateHQStreamSubscribeStock(code, setCode, target, type, std::move(callback))
        .value_or(false);
}

bool SessionMgrBridge::HQStreamUnSubscribeStock(const std::string& code, int64_t setCode, uint64_t target, int type,
                                                SessionCallParamRef callback) {
    if (!m_szcloudesdkNotify) return false;
    return m_szcloudesdkNotify->DelegateHQStreamUnSubscribeStock(code, setCode, target, type, std::move(callback))
        .value_or(false);
}

void SessionMgrBridge::SetHQStreamNotify(std::optional<PushNotifyParam> p) {
    // Stored first, because p is empty of its content after the move and the delegate is handed
    // the member. OnPush reads the same member for types 113 and 114. Passing nullopt clears the
    // subscription.
    m_HQStreamCB = std::move(p);
    if (m_szcloudesdkNotify) m_szcloudesdkNotify->DelegateHQStreamSetNotify(m_HQStreamCB);
}

// ---- watch-list groups ------------------------------------------------------------------------------

ns::Value SessionMgrBridge::OperateVAD(const ns::DictRef& request) {
    // MSGTYPE selects one branch below and each branch returns its own kind of result. Nil stands
    // for a missing request, an unknown type and operations that have nothing to report, so it is
    // not by itself a sign of failure.
    if (!request) return {};
    const std::string type = request->objectForKey("MSGTYPE").stringValue();
    const std::string group = request->objectForKey("GroupName").stringValue();
    // The service gets names in GBK, while notifications and the cache keep the UTF-8 form.
    const std::string groupGbk = Gbk(group);
    // Silences the notices of AddVAD, AddVADArr and DelVAD after the work. The notice of a full
    // group and MSG_VAD_CHANGE are posted regardless.
    const bool silent = request->objectForKey("NOMESSAGE").boolValue();
    IDataService* vad = SharedService("SelfStockDS");
    // Observers receive the request itself, so they can read the group and the securities from it.
    auto post = [&request](const char* name) {
        ns::NotificationCenter::defaultCenter().post(name, ns::Value(), ns::Value(request));
    };
    // The count comes back through the pointer, although the call is named SetValue. "[]" passes
    // no set codes to filter by. Without a service the count is 0, so the limit tests let the
    // request through.
    auto itemCount = [&]() {
        int32_t count = 0;
        if (vad) vad->SetValue("GetGroupItemNum", groupGbk.c_str(), "[]", &count);
        return count;
    };
    // The types that can make the member sets kept for ExistVAD out of date. A new changing
    // operation has to be listed here, or ExistVAD goes on answering from the old set.
    static constexpr const char* kChanging[] = {"DelGroup", "SetAllGroup", "ReNameGroup", "AddVAD",
                                                "AddVADArr", "DelVAD", "SetAllVAD", "DelAllVAD"};
    // The cache is dropped before the work and also when the request is refused later on. The
    // price of that is one reload at the next ExistVAD.
    for (const char* changing : kChanging)
        if (type == changing) ResetVADCache();

    if (type == "CreateGroup") {
        auto all = ns::Dictionary::make();
        all->setObject(ns::Value("GetAllGroup"), "MSGTYPE");
        // Calls this method again to get the filtered list. When the list cannot be read, groups
        // is null and the limit is not applied.
        const ns::ArrayRef groups = OperateVAD(all).array();
        if (groups && groups->count() >= kMaxGroups) return ns::Value(false);
        if (group.size() > kMaxGroupNameBytes || groupGbk.empty() || !vad) return ns::Value(false);
        // The service answers 0 for success, so the comparison turns that into true. ReNameGroup
        // does the same.
        return ns::Value(vad->SetValue("CreateGroup", groupGbk.c_str(), "") == 0);
    }
    if (type == "DelGroup") {
        if (vad && !groupGbk.empty()) vad->SetValue("DelGroup", groupGbk.c_str());
        return {};
    }
    if (type == "GetAllGroup") {
        if (!vad) return {};
        // Filled with zeros so that a service that writes nothing leaves an empty text, which then
        // returns nil.
        std::vector<char> buffer(40960, 0);
        vad->SetValue("GetAllGroup", buffer.data(), static_cast<int>(buffer.size()));
        const std::string text = BufferText(buffer);
        const std::optional<std::string> utf8 = text.empty() ? std::nullopt : ns::decode(text, ns::Encoding::GB18030);
        if (!utf8) return {};
        auto out = ns::Array::make();
        // Text that decodes but is no JSON array gives an empty list, whereas empty or undecodable
        // text has already returned nil above.
        const std::optional<ns::Value> parsed = ns::JSON::parse(*utf8);
        if (const ns::ArrayRef entries = parsed ? parsed->array() : nullptr)
            for (const ns::Value& entry : *entries) {
                const ns::DictRef e = entry.dictionary();
                // Entries that are no dictionary or have no GroupName are left out, as is the
                // group "JY_WDCC".
                const ns::Value name = e ? e->objectForKey("GroupName") : ns::Value();
                if (!name.isNil() && name.stringValue() != "JY_WDCC") out->add(entry);
            }
        return ns::Value(out);
    }
    if (type == "SetAllGroup") {
        const ns::Value infos = request->objectForKey("GroupInfos");
        if (vad && !infos.isNil()) vad->SetValue("SetAllGroup", Gbk(PrettyJson(infos)).c_str());
        return {};
    }
    if (type == "ReNameGroup") {
        if (!vad) return ns::Value(false);
        const std::string renamed = Gbk(request->objectForKey("GroupNameNew").stringValue());
        return ns::Value(vad->SetValue("ReNameGroup", groupGbk.c_str(), renamed.c_str()) == 0);
    }
    if (type == "AddVAD") {
        // The limit is tested before the code, so a full group answers false even for a request
        // without a code. An empty code in a group with room answers nil.
        if (itemCount() >= kMaxGroupItems) {
            post("MSG_VAD_ADD_FULL");
            return ns::Value(false);
        }
        const std::string code = request->objectForKey("ZQCODE").stringValue();
        if (code.empty()) return {};
        if (vad && !Gbk(code).empty())
            vad->SetValue("AddVAD", groupGbk.c_str(), Gbk(code).c_str(), request->objectForKey("ZQSETCODE").intValue());
        if (!silent) post("MSG_VAD_ADD");
        return ns::Value(true);
    }
    if (type == "AddVADArr") {
        const ns::ArrayRef securities = request->objectForKey("SECUARR").array();
        const size_t adding = securities ? securities->count() : 0;
        // The additions count towards the limit. With 690 members, 9 more make 699 and pass, while
        // 10 more make 700 and are refused as a whole; nothing is added in part.
        if (itemCount() + static_cast<int64_t>(adding) >= kMaxGroupItems) {
            post("MSG_VAD_ADD_FULL");
            return ns::Value(false);
        }
        if (adding == 0) return ns::Value(false);
        const std::string json = Gbk(PrettyJson(ns::Value(securities)));
        if (json.empty()) return ns::Value(false);
        // The operation is spelled "AddVadArr" towards the service but "AddVADArr" in the request.
        if (vad) vad->SetValue("AddVadArr", groupGbk.c_str(), json.c_str());
        if (!silent) post("MSG_VAD_ADD");
        return ns::Value(true);
    }
    if (type == "DelVAD") {
        const std::string code = request->objectForKey("ZQCODE").stringValue();
        if (code.empty()) return {};
        if (vad && !Gbk(code).empty())
            vad->SetValue("DelVAD", groupGbk.c_str(), Gbk(code).c_str(), request->objectForKey("ZQSETCODE").intValue());
        if (!silent) post("MSG_VAD_DEL");
        return {};
    }
    if (type == "GetAllVAD") {
        if (!vad) return {};
        std::vector<char> buffer(20480, 0);
        vad->SetValue("GetAllVAD", groupGbk.c_str(), buffer.data(), static_cast<int>(buffer.size()));
        const std::string text = BufferText(buffer);
        const std::optional<std::string> utf8 = text.empty() ? std::nullopt : ns::decode(text, ns::Encoding::GB18030);
        // An empty or undecodable answer returns an empty dictionary, while text that is not JSON
        // returns nil. A caller that expects the member array has to cope with both.
        if (!utf8) return ns::Value(ns::Dictionary::make());
        const std::optional<ns::Value> parsed = ns::JSON::parse(*utf8);
        return parsed ? *parsed : ns::Value();
    }
    if (type == "GetGroupItemNum") {
        int32_t count = 0;
        const ns::Value setCodes = request->objectForKey("SETCODEARR");
        std::string json = setCodes.isNil() ? "" : PrettyJson(setCodes);
        // Without SETCODEARR the request asks the same question as itemCount above.
        if (json.empty()) json = "[]";
        if (vad) vad->SetValue("GetGroupItemNum", groupGbk.c_str(), json.c_str(), &count);
        return ns::Value(count);
    }
    if (type == "SetAllVAD") {
        const ns::ArrayRef securities = request->objectForKey("SECUARR").array();
        if (vad) {
            // Setting an empty or missing list means clearing the group, which goes out as
            // DelAllVAD with mode 1. DelAllVAD itself takes the mode from SYNCMODE.
            if (securities && !securities->empty()) {
                std::string json = Gbk(PrettyJson(ns::Value(securities)));
                if (json.empty()) json = "[]";
                vad->SetValue("SetAllVAD", groupGbk.c_str(), json.c_str());
            } else {
                vad->SetValue("DelAllVAD", groupGbk.c_str(), 1);
            }
        }
        post("MSG_VAD_CHANGE");
        return {};
    }
    if (type == "DelAllVAD") {
        if (vad) vad->SetValue("DelAllVAD", groupGbk.c_str(), request->objectForKey("SYNCMODE").intValue());
        post("MSG_VAD_CHANGE");
        return {};
    }
    // An empty group name does not enter this branch and falls through to nil.
    if (type == "ExistVAD" && !group.empty()) {
        // Code and set code joined, for example "123456_1". The members below must be written in
        // exactly this form to be found.
        const std::string key =
            request->objectForKey("ZQCODE").stringValue() + "_" + std::to_string(request->objectForKey("ZQSETCODE").intValue());
        auto cached = m_vadCache.find(group);
        // The first question about a group loads its members through GetAllVAD. Later ones are
        // answered from memory until ResetVADCache runs.
        if (cached == m_vadCache.end()) {
            auto all = ns::Dictionary::make();
            all->setObject(ns::Value("GetAllVAD"), "MSGTYPE");
            all->setObject(ns::Value(group), "GroupName");
            std::set<std::string> members;
            if (const ns::ArrayRef list = OperateVAD(all).array())
                for (const ns::Value& element : *list) {
                    // A member is an array with the set code first and the code second, so [1,
                    // "123456"] is stored as "123456_1". An element of another shape is stored as
                    // "_0", the key of an empty code with set code 0.
                    const ns::ArrayRef pair = element.array();
                    if (pair && pair->count() >= 2)
                        members.insert(pair->objectAtIndex(1).stringValue() + "_" +
                                       std::to_string(pair->objectAtIndex(0).intValue()));
                    else
                        members.insert("_0");
                }
            // An empty set is stored too, so a group without members is not loaded again at each
            // question.
            cached = m_vadCache.emplace(group, std::move(members)).first;
        }
        // Answers true or nil, not false, so a caller should test for truth and not compare with
        // false.
        return cached->second.count(key) ? ns::Value(true) : ns::Value();
    }
    return {};
}

// ---- cloud sync -------------------------------------------------------------------------------------

IDataService* SessionMgrBridge::CloudForAccount() {
    // Ties the cloud service to the account's client and returns it. The binding is renewed at
    // each call and must come before the operation, so the cloud methods get the service here and
    // not from SharedService. Null means that the service or the client is missing.
    qor::mobile::IAppCore* core = m_core.Core();
    IDataService* cloud = SharedService("CloudSvc");
    IMBClient* client = core ? core->GetMBClient("TPSerSession") : nullptr;
    if (!cloud || !client) return nullptr;
    cloud->SetValue("SetCurClient", client);
    return cloud;
}

void SessionMgrBridge::AddCloudUserGS(const std::string& text) {
    if (text.empty()) return;
    if (IDataService* cloud = CloudForAccount()) cloud->SetValue("SetDataInfoMB", Gbk(text).c_str());
}

void SessionMgrBridge::DelCloudUserGS(const std::string& title) {
    if (title.empty()) return;
    IDataService* cloud = CloudForAccount();
    if (!cloud) return;
    auto task = ns::Dictionary::make();
    task->setObject(ns::Value(title), "Title");
    task->setObject(ns::Value("0"), "DataType");
    std::string json = PrettyJson(ns::Value(task));
    // Takes out the line breaks that pretty printing puts between the members. A line break inside
    // the title is written as an escape in JSON and is not touched.
    std::erase(json, '\n');
    cloud->SetValue("AddSyncTask", Gbk(json).c_str(), 3);
}

void SessionMgrBridge::UpDownAllCloud(bool up, int64_t syncType, int flag) {
    IDataService* cloud = CloudForAccount();
    if (!cloud) return;
    // An upload ignores both syncType and flag.
    if (up) {
        cloud->SetValue("UpAllData", 1, 1);
        return;
    }
    // For syncType 0 the flag is ignored and 1 is sent. The other downloads pass the flag on and
    // differ in the list text, in which each entry ends with a comma.
    if (syncType == 0) cloud->SetValue("DownAllData", 0, 1, "0,");
    else if (syncType == 1) cloud->SetValue("DownAllData", 1, flag, "2,3,");
    else cloud->SetValue("DownAllData", 1, flag, "");
}

// ---- secured files and level-1 forcing --------------------------------------------------------------

std::optional<std::string> SessionMgrBridge::GetFileFromDataService(const std::string& name) {
    IDataService* files = SharedService("FileSecurityMagSvc");
    if (!files) return std::nullopt;
    constexpr int kFirst = 102400;
    std::vector<char> buffer(kFirst, 0);
    // The returned length can exceed the buffer, and then tells how much room the file needs. A
    // file of 150000 bytes gets a buffer of 150001 and a second read; one of exactly 102400 is
    // taken from the first.
    const int length = files->GetValue("GetFile", name.c_str(), buffer.data(), kFirst);
    if (length > kFirst) {
        buffer.assign(static_cast<size_t>(length) + 1, 0);
        if (files->GetValue("GetFile", name.c_str(), buffer.data(), length + 1) <= 0) return std::nullopt;
    } else if (length < 1) {
        return std::nullopt;
    }
    // The content is cut at the first zero byte and must then be valid UTF-8, so this suits text
    // files and not binary ones.
    const std::string text = BufferText(buffer);
    if (text.empty()) return std::nullopt;
    return ns::decode(text, ns::Encoding::UTF8);
}

// While level 1 is forced, target 4 becomes 0; other targets pass unchanged.
uint64_t SessionMgrBridge::ChangeTarget(uint64_t target) const { return target == 4 && m_bForceTargetL1 ? 0 : target; }

// The same rule for session types: the second quote session is replaced by type 0 while level 1 is
// forced.
int SessionMgrBridge::ChangeSessionType(int sessionType) const {
    return sessionType == QorUtil::GetHQSession2() && m_bForceTargetL1 ? 0 : sessionType;
}

// Works on its own copy of the request. It has to be given the target as it was before
// ChangeTarget, since that turns 4 into 0 under the same flag and the test below would then let
// the data through unchanged.
std::string SessionMgrBridge::ChangeHQInfoBspNum(uint64_t target, uint64_t funcId, std::string data) const {
    // A level-2 snapshot of ten price levels becomes the level-1 one of five.
    if (target != 4 || funcId != 4650 || !m_bForceTargetL1 || data.size() < 32) return data;
    // Bytes 2 and 3 hold the set code with the low byte first, so 01 00 reads as 1. The casts to
    // uint8_t keep a byte of 0x80 or more from being widened as a negative number.
    const unsigned setCode = static_cast<uint8_t>(data[2]) | static_cast<uint8_t>(data[3]) << 8;
    // Byte 31 is the last one read, which is why data shorter than 32 bytes is returned as it
    // came. A count other than 10, or a set code above 1, is left alone.
    if (setCode <= 1 && data[31] == 10) data[31] = 5;
    return data;
}

// ---- passwords --------------------------------------------------------------------------------------

std::optional<std::string> SessionMgrBridge::Encrypt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    IDataService* crypto = SharedService("CryptoSvr");
    if (!crypto) return std::nullopt;
    // The service encrypts by storing: the text is put under a fixed key and read back with mode
    // 0, the mode that GetPassword uses for isSec. The write has to come before the read.
    crypto->SetValue("TradeCrypto", "#PASSWORD#", text.c_str());
    char buffer[258] = {};
    crypto->GetValue("TradeCrypto", "#PASSWORD#", 0, buffer, static_cast<int>(sizeof buffer));
    // Guarantees an end within the buffer whatever the service wrote. An empty text after that
    // counts as failure.
    buffer[sizeof buffer - 1] = 0;
    if (!buffer[0]) return std::nullopt;
    return std::string(buffer);
}

// Stores under the key that GetPassword reads later. An empty key, an empty password or a missing
// service leaves the store unchanged, and the caller is not told.
void SessionMgrBridge::SavePassword(const std::string& key, const std::string& password) {
    if (key.empty() || password.empty()) return;
    if (IDataService* crypto = SharedService("CryptoSvr")) crypto->SetValue("TradeCrypto", key.c_str(), password.c_str());
}

// isSec selects the form that is read back, mode 0 when set and mode 1 otherwise. A key with
// nothing stored and a missing service both give nullopt.
std::optional<std::string> SessionMgrBridge::GetPassword(const std::string& key, bool isSec) {
    if (key.empty()) return std::nullopt;
    IDataService* crypto = SharedService("CryptoSvr");
    if (!crypto) return std::nullopt;
    char buffer[258] = {};
    crypto->GetValue("TradeCrypto", key.c_str(), isSec ? 0 : 1, buffer, static_cast<int>(sizeof buffer));
    buffer[sizeof buffer - 1] = 0;
    if (!buffer[0]) return std::nullopt;
    return std::string(buffer);
}

std::optional<std::string> SessionMgrBridge::GetMNTradePassword(const std::string& password) {
    if (password.empty()) return std::nullopt;
    char buffer[1024] = {};
    // A password that cannot fit the buffer with its zero is refused rather than cut.
    if (password.size() >= sizeof buffer) return std::nullopt;
    // The buffer is all zeros, so the copied password is terminated as long as it has at most 1023
    // bytes. TradePasswordCrypt then works in place, with 1 as its sign of success.
    std::memcpy(buffer, password.data(), password.size());
    if (TradePasswordCrypt(buffer, sizeof buffer, true) != 1) return std::nullopt;
    return std::string(buffer);
}

// ---- watch-list runs and upgrades -------------------------------------------------------------------

bool SessionMgrBridge::SelfStockRun(int sessionType, bool localChanged, bool forceUp, bool mergeDown,
                                    const std::string& userId) {
    // Session, client and service are looked up in turn, and the first one missing makes the
    // result false before an option has been set.
    qor::mobile::ISession* session = m_core.GetSession(sessionType);
    qor::mobile::IAppCore* core = m_core.Core();
    IMBClient* client = session && core ? core->FindMBClientBySession(session) : nullptr;
    IDataService* vad = client ? SharedService("SelfStockDS") : nullptr;
    if (!vad) return false;
    // The service is shared, so the client and each option are set again for every run, and before
    // Start, which takes no arguments of its own.
    vad->SetValue("SetCurClient", client);
    vad->SetValue("GroupName", "vad", localChanged ? 1 : 0);
    vad->SetValue("FroceUp", forceUp ? 1 : 0);
    vad->SetValue("MergeDown", mergeDown ? 1 : 0);
    vad->SetValue("UserID", userId.c_str());
    Start(vad);
    // True tells that the session, client and service were found. The outcome arrives later as
    // "Local:SelfStockDS" and reaches m_selfstockCB through DeliverLocal.
    return true;
}

bool SessionMgrBridge::SelfStockDS(std::optional<SelfStockNotifyParam> callback, int sessionType, bool localChanged,
                                   bool forceUp, const std::string& userId) {
    // Stored before the run so that the result finds its receiver. It replaces the earlier
    // callback even when the run then returns false, and StockDSMerge uses the same member.
    m_selfstockCB = std::move(callback);
    return SelfStockRun(sessionType, localChanged, forceUp, false, userId);
}

// The same run with mergeDown set, and with neither a local change nor a forced upload.
bool SessionMgrBridge::StockDSMerge(std::optional<SelfStockNotifyParam> callback, int sessionType,
                                    const std::string& userId) {
    m_selfstockCB = std::move(callback);
    return SelfStockRun(sessionType, false, false, true, userId);
}

// Writes the app version as major and two-digit minor: "3.7" gives "3.07", and "3.12.5" gives
// "3.12" because atoi stops at the second dot. A version without a dot gives "0.00".
std::string SessionMgrBridge::UpdateVersionText() {
    const std::string version = ns::Bundle::main().infoDictionary()->objectForKey("CFBundleShortVersionString").stringValue();
    const size_t dot = version.find('.');
    int major = 0, minor = 0;
    if (dot != std::string::npos) {
        major = std::atoi(version.substr(0, dot).c_str());
        minor = std::atoi(version.substr(dot + 1).c_str());
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", major, minor);
    return text;
}

bool SessionMgrBridge::UpdateRun(int sessionType, int moduleFlag, const std::string& target) {
    qor::mobile::ISession* session = m_core.GetSession(sessionType);
    if (!session || target.empty()) return false;
    qor::mobile::IAppCore* core = m_core.Core();
    IMBClient* client = core ? core->FindMBClientBySession(session) : nullptr;
    // Fetched for the session's own client and not through SharedService, so the upgrade runs on
    // the session that was asked for.
    IDataService* upgrade = client ? core->GetDataService(client, "UpgradeService") : nullptr;
    if (!upgrade) return false;
    const std::string version = UpdateVersionText();
    // Both parameter calls must come before Start, which passes no data itself.
    upgrade->SetValue("Param", moduleFlag, target.c_str(), version.c_str());
    upgrade->SetValue("ExpandParam", m_core.OldUpdateFlag() ? 0 : 1, 0);
    Start(upgrade);
    return true;
}

// Stores the callback first, because start, progress and completion reach it later through
// DeliverLocal. A false result leaves the new callback in place.
bool SessionMgrBridge::Update(std::optional<UpdateNotifyParam> callback, int sessionType) {
    m_updateCB = std::move(callback);
    return UpdateRun(sessionType, 0, "apple");
}

bool SessionMgrBridge::Update(std::optional<UpdateNotifyParam> callback, int sessionType, const std::string& module) {
    m_updateCB = std::move(callback);
    // A module name that is empty or cannot be converted to GBK becomes an empty target, which
    // UpdateRun refuses with false.
    return UpdateRun(sessionType, 1, Gbk(module));
}
