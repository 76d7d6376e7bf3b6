// Configuration access: the core's system and engine configuration, cluster host settings, the
// cluster and host addresses of the engine configuration, the record-set table text, and the
// named commands and queries of SetOption and GetOption.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "SessionManager/QuoteServices/BreedClassifier.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "SessionManager/LocalCfg/ILocalCfg.h"
#include "formats/IXStdImplV2.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/JSON.h"

namespace {

// Gives the bridge's callers read and write access to the core's configuration and turns results
// into text or dictionaries. The engine configuration travels as XML text; for address look-ups it
// is parsed on first need and kept in m_taapidoc, which the cluster and host queries then walk. A
// record set is flattened into lines of '|'-separated columns. Named commands and queries arrive
// as dictionaries and are picked by their MSGTYPE text. Most functions answer null or empty when
// the core, a configuration or a matching entry is missing.
std::string Attr(const ns::XMLNode& node, const char* name) { return node.attribute(name).value_or(""); }
int AttrInt(const ns::XMLNode& node, const char* name) { return std::atoi(Attr(node, name).c_str()); }
// The match is exact and case-sensitive: "yes", "true" and a missing attribute all count as false.
bool AttrBool(const ns::XMLNode& node, const char* name) {
    const std::string v = Attr(node, name);
    return v == "YES" || v == "1";
}

ns::DictRef Address(const std::string& ip, const std::string& port, const std::string& name, const std::string& id) {
    auto d = ns::Dictionary::make();
    d->setObject(ns::Value(ip), "ip");
    d->setObject(ns::Value(port), "port");
    d->setObject(ns::Value(name), "name");
    d->setObject(ns::Value(id), "id");
    return d;
}

}  // namespace

// The core takes the default host before the balance flag, the reverse of the order here. An empty
// default host is passed on as it is.
void SessionMgrBridge::SetSessionPolicy(const std::string& clusterId, bool balance, const std::string& defaultHost) {
    if (clusterId.empty()) return;
    if (qor::mobile::IAppCore* core = m_core.Core()) core->SetClusterHost(clusterId.c_str(), defaultHost.c_str(), balance);
}

// An absent key and a key with an empty value both come back as nullopt, so a caller can't tell
// them apart.
std::optional<std::string> SessionMgrBridge::GetSystemCfg(const std::string& section, const std::string& key) {
    if (section.empty() || key.empty()) return std::nullopt;
    qor::mobile::IAppCore* core = m_core.Core();
    qor::mobile::ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    if (!system) return std::nullopt;
    // The buffer is zeroed and its size passed one short, so the last byte stays a terminator
    // whatever length is written.
    char value[1024] = {};
    system->GetString(section.c_str(), key.c_str(), value, sizeof value - 1, 0, 0);
    if (!value[0]) return std::nullopt;
    return std::string(value);
}

std::string SessionMgrBridge::GetTaapiXML() {
    qor::mobile::IAppCore* core = m_core.Core();
    qor::mobile::ILocalCfg* taapi = core ? core->GetTaapiCfg() : nullptr;
    if (!taapi) return "";
    // One byte more than the size passed to the core, so the text stays terminated. The length is
    // then cut at the returned count or the first zero byte, whichever comes first; a count of
    // zero or less gives "".
    std::vector<char> buffer(131073, 0);
    const int n = taapi->SaveToBuffer(buffer.data(), 131072);
    return std::string(buffer.data(), ::strnlen(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

void SessionMgrBridge::SetTaapiXML(const std::string& xml) {
    qor::mobile::IAppCore* core = m_core.Core();
    qor::mobile::ILocalCfg* taapi = core ? core->GetTaapiCfg() : nullptr;
    if (!taapi) return;
    // A text that does not load leaves the configuration (and its file) as it was.
    if (taapi->LoadFromText(xml.c_str()) == 0) taapi->FlushCfg(1);
}

// The command runs even when the text was refused, since SetTaapiXML reports no result.
void SessionMgrBridge::SetTaapiXML2(const std::string& xml) {
    SetTaapiXML(xml);
    if (qor::mobile::IAppCore* core = m_core.Core()) core->ExecCmd(1);
}

// Reads the "TaapiSet" object of the data cache file; null when the file is missing or empty, does
// not decode or parse, or lacks that object. The file name is appended to the temporary path
// without a separator, so the path has to end in one.
ns::DictRef SessionMgrBridge::GetTaapiSetJson() {
    qor::mobile::IAppCore* core = m_core.Core();
    if (!core || !core->GetTmpPath()) return nullptr;
    std::ifstream in(std::string(core->GetTmpPath()) + "datacache.json", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty()) return nullptr;
    const std::optional<std::string> text = ns::decode(bytes, ns::Encoding::GB18030);
    const std::optional<ns::Value> json = text ? ns::JSON::parse(*text) : std::nullopt;
    const ns::DictRef root = json ? json->dictionary() : nullptr;
    return root ? root->objectForKey("TaapiSet").dictionary() : nullptr;
}

// The pointer refers to the document held by the bridge, so callers must not keep it beyond that.
// Empty or unparsable text leaves the member unset, and the next call tries again.
const ns::XMLDocument* SessionMgrBridge::TaapiDocument() {
    if (m_taapidoc) return &*m_taapidoc;
    std::string xml = GetTaapiXML();
    if (xml.empty()) return nullptr;
    // The declaration says GB2312 while the text is already UTF-8.
    xml = ReplaceAllString(ReplaceAllString(xml, "gb2312", "UTF-8"), "GB2312", "UTF-8");
    m_taapidoc = ns::XMLDocument::parse(xml);
    return m_taapidoc ? &*m_taapidoc : nullptr;
}

// Finds the XML host entry for the cluster and host numbers of the session's current connection.
// Both start at 0 because the look-up leaves them unchanged without a connection; null then
// follows unless the document has entries with id 0.
ns::DictRef SessionMgrBridge::GetCurentConnectAddr(int sessionType) {
    int cluster = 0, host = 0;
    m_core.GetConnectClusterHost(sessionType, cluster, host);
    const ns::XMLDocument* doc = TaapiDocument();
    if (!doc) return nullptr;
    for (const ns::XMLNode& c : doc->nodesForXPath("//Cluster")) {
        if (AttrInt(c, "ID") != cluster) continue;
        for (const ns::XMLNode& h : c.nodesForXPath("./Host")) {
            if (AttrInt(h, "ID") != host) continue;
            // The IPv6 flag decides which address attribute is read; there is no fallback to the
            // other one. A host with an empty ip, port, name or id is passed over and the search
            // goes on.
            const std::string ip = AttrBool(h, "UseIPV6") ? Attr(h, "AddrIPV6") : Attr(h, "Addr");
            const std::string port = Attr(h, "Port"), name = Attr(h, "Name"), id = Attr(h, "ID");
            if (!ip.empty() && !port.empty() && !name.empty() && !id.empty()) return Address(ip, port, name, id);
        }
    }
    return nullptr;
}

// Ids come in document order with duplicates kept, and a cluster without a numeric ID is listed as
// 0. Null means no document, an empty array a document without clusters.
ns::ArrayRef SessionMgrBridge::GetAllClusterID() {
    const ns::XMLDocument* doc = TaapiDocument();
    if (!doc) return nullptr;
    auto ids = ns::Array::make();
    for (const ns::XMLNode& c : doc->nodesForXPath("//Cluster")) ids->add(ns::Value(AttrInt(c, "ID")));
    return ids;
}

// Only the first cluster with the id is used. Null means no document or no such cluster, while an
// empty array means the cluster has no complete host. This list takes "Addr" for each host,
// whatever its IPv6 flag says, and accepts a host without an ID.
ns::ArrayRef SessionMgrBridge::GetCfgAddr(const std::string& clusterId) {
    const ns::XMLDocument* doc = TaapiDocument();
    if (!doc) return nullptr;
    const int wanted = ns::Value(clusterId).intValue();
    for (const ns::XMLNode& c : doc->nodesForXPath("//Cluster")) {
        if (AttrInt(c, "ID") != wanted) continue;
        auto hosts = ns::Array::make();
        for (const ns::XMLNode& h : c.nodesForXPath("./Host")) {
            const std::string ip = Attr(h, "Addr"), port = Attr(h, "Port"), name = Attr(h, "Name");
            if (!ip.empty() && !port.empty() && !name.empty()) hosts->add(ns::Value(Address(ip, port, name, Attr(h, "ID"))));
        }
        return hosts;
    }
    return nullptr;
}

// Lays the set out as a header line, a field line and one line per row, each ended by CR LF.
// Return number 0, no error text, one field with id 140, name X and type 1, and two rows give
// "0|2|", then "F140|X|1|", then the two rows with a '|' behind each value.
std::string SessionMgrBridge::GetIXString(CIXCommon* set) {
    if (!set) return "";
    // Stands in for the row count, which is known only after the rows are written because the size
    // limit may end them early.
    static constexpr const char* kPlaceholder = "WWWXXX_TOTALROW#6@8$";
    // Checked after each row, so the text can pass this size by the last row written, and the
    // first row always gets in.
    static constexpr size_t kMaxText = 920000;
    // Keeps a value within its column and line: breaks become the visible characters \r\n and '|'
    // is dropped, so "a|b" turns into "ab". CR LF pairs go first; replacing the single LF first
    // would leave a raw CR behind.
    auto clean = [](std::string value) {
        value = ReplaceAllString(value, "\r\n", "\\r\\n");
        value = ReplaceAllString(value, "\n", "\\r\\n");
        std::erase(value, '|');
        return value;
    };
    std::vector<char> message(4096, 0);
    set->GetErrmsg(message.data(), static_cast<DWORD>(message.size()));
    const size_t messageLength = ::strnlen(message.data(), message.size());
    // A length of 4096 means no terminator was found, and such a message is treated as no error
    // text.
    const std::string error =
        messageLength >= 1 && messageLength <= 4095
            ? ns::decode(std::string_view(message.data(), messageLength), ns::Encoding::GB18030).value_or("")
            : "";
    std::string text = std::to_string(set->GetReturnNo()) + "|" + kPlaceholder + "|" + error + "\r\n";
    const int64_t total = set->GetTotalReturn();
    const int fields = set->GetFieldNum();
    std::string fieldLine;
    for (int i = 0; i < fields; ++i) {
        const IXFIELDINFO* info = set->GetFieldInfoAt(i);
        if (!info) continue;
        const std::string_view name(info->FieldName, ::strnlen(info->FieldName, sizeof info->FieldName));
        fieldLine += 'F';
        fieldLine += std::to_string(info->FieldID);
        fieldLine += '|';
        fieldLine += ns::decode(name, ns::Encoding::GB18030).value_or("");
        fieldLine += '|';
        fieldLine += std::to_string(info->DataType);
        fieldLine += '|';
    }
    int rows = 0;
    // Without any field description the answer is the header line alone, with a row count of 0.
    if (!fieldLine.empty()) {
        text += fieldLine + "\r\n";
        if (total >= 1) {
            IXCommon reader(set);
            if (reader.MoveToFirst()) {
                do {
                    std::string line;
                    for (int i = 0; i < fields; ++i)
                        line += clean(reader.GetItemValue3_st(static_cast<uint64_t>(i), false, ns::Encoding::GB18030).value_or("")) + "|";
                    text += line + "\r\n";
                    ++rows;
                } while (text.size() < kMaxText && reader.MoveNext());
            }
        }
    }
    // The position limit confines the replacement to the header, where the mark follows directly
    // behind the return number; the same characters further on in the data are left alone.
    const size_t at = text.find(kPlaceholder);
    if (at != std::string::npos && at < 50) text.replace(at, std::strlen(kPlaceholder), std::to_string(rows));
    return text;
}

// Runs the command named by MSGTYPE, compared exactly; unknown names are ignored without a report.
// The two L1 commands only switch a flag of the bridge and work without a core.
void SessionMgrBridge::SetOption(const ns::DictRef& option) {
    if (!option) return;
    const std::string type = option->objectForKey("MSGTYPE").stringValue();
    qor::mobile::IAppCore* core = m_core.Core();
    if (type == "ZXGAUTOSYNC_CHANGE") {
        qor::mobile::IDataService* cloud = SharedService("CloudSvc");
        // The change is handed to the cloud service only while a client for "TPSerSession" exists.
        if (cloud && core && core->GetMBClient("TPSerSession"))
            cloud->SetValue("SetPriInfo", "vad", 1, static_cast<const char*>(nullptr), "zxb.blk");
    } else if (type == "SETFORCETARGETL1") {
        m_bForceTargetL1 = true;
    } else if (type == "UNSETFORCETARGETL1") {
        m_bForceTargetL1 = false;
    } else if (type == "CLEARCACHE") {
        if (core) core->ClearCache();
    } else if (type == "SETLOGLEVEL") {
        if (core) core->SetOpt("SetLogLevel", option->objectForKey("LEVEL").intValue());
    }
}

// The big market type is answered as a number whatever its value. The other two are texts, and a
// null or empty text becomes nullopt, which GetOption turns into null.
std::optional<ns::Value> SessionMgrBridge::BreedQuery(const std::string& type, int16_t market, const std::string& code) {
    if (type == "GETBIGSCTYPE") return ns::Value(static_cast<unsigned>(qor::mobile::GetBigMarketType(market, code.c_str())));
    const char* text = type == "GETSCJC"           ? qor::mobile::GetMarketAbbrev(market)
                       : type == "GETBREEDTYPESTR" ? qor::mobile::GetBreedTypeStr(market, code.c_str())
                                                   : nullptr;
    if (!text || !*text) return std::nullopt;
    return ns::Value(text);
}

// Answers with a new dictionary under a key that depends on the query; null for an unknown MSGTYPE
// or when there is nothing to tell.
ns::DictRef SessionMgrBridge::GetOption(const ns::DictRef& query) {
    if (!query) return nullptr;
    const std::string type = query->objectForKey("MSGTYPE").stringValue();
    auto answer = [](const char* key, ns::Value value) {
        auto d = ns::Dictionary::make();
        d->setObject(std::move(value), key);
        return d;
    };
    // PARAM0 changes meaning with the query: this reading as a session type serves the three state
    // queries at the end, while others read it again as a market or as text.
    const int session = query->objectForKey("PARAM0").intValue();
    if (type == "GETSCJC" || type == "GETBIGSCTYPE" || type == "GETBREEDTYPESTR") {
        const std::optional<ns::Value> result = BreedQuery(
            type, query->objectForKey("PARAM0").shortValue(), query->objectForKey("PARAM1").stringValue());
        if (!result) return nullptr;
        return answer(type == "GETSCJC" ? "SCJC" : "TYPE", *result);
    }
    if (type == "GETTOKENBYPHONE") {
        const std::optional<std::string> token =
            QorUtil::BlowfishCrypto(query->objectForKey("PARAM0").stringValue() + "__340_");
        if (!token || token->empty()) return nullptr;
        return answer("TOKEN", ns::Value(*token));
    }
    if (type == "ISSUPPORTTCAPI") return answer("ISSUPPORTTCAPI", ns::Value("1"));
    if (type == "GETLASTSUBSCRIBESTOCK") {
        // Null until a subscribed code has been recorded; afterwards code and set code are
        // returned together.
        if (!m_lastSubscribeStockCode) return nullptr;
        ns::DictRef d = answer("ZQCODE", ns::Value(*m_lastSubscribeStockCode));
        d->setObject(ns::Value(m_lastSubscribeStockSetcode), "ZQSETCODE");
        return d;
    }
    if (type == "GETALLCLUSTERID") {
        const ns::ArrayRef ids = GetAllClusterID();
        // An empty list is reported as null, so a CLUSTERID answer holds at least one id.
        if (!ids || ids->empty()) return nullptr;
        return answer("CLUSTERID", ns::Value(ids));
    }
    // The state queries answer even when the state is false, so here null never stands for "no".
    if (type == "GETIFLOGINED") return answer("RESULT", ns::Value(m_core.IfLogined(session)));
    if (type == "GETIFCONNECTED") return answer("RESULT", ns::Value(m_core.IsConnected(session)));
    if (type == "GETIFLOGINONCE") return answer("RESULT", ns::Value(m_core.IfLoginOnce(session)));
    return nullptr;
}
