// The model's HTTPS provider: connection objects that carry HTTP requests to the best server of a
// group, chosen by a web site search and kept for 600 seconds.
#include "tcapi/TcSslConnect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "clib/Files.h"
#include "clib/GbkText.h"
#include "clib/clibTime.h"
#include "skep/HttpHeaders.h"
#include "tcapi/TcClient.h"

namespace {

constexpr const char* kInvalid = "invalid ssl connect";
const char* const kConnectFailed = GbkText("连接失败!\r\n错误原因:通讯故障或服务已关闭。");
// Compared strictly with a group's recorded choice time in ChooseWebSite: a choice made at second
// 1000 serves through 1600 and a new search runs from 1601 on.
constexpr int64_t kChoiceSeconds = 600;

// The text cut to size - 1 and terminated; nothing for a NULL buffer or a size of 0.
void CopyError(char* error, int size, const char* text) {
    if (!error || size <= 0) return;
    std::snprintf(error, static_cast<size_t>(size), "%s", text ? text : "");
}

}  // namespace

CTcCliModel::CSSLConnect* CTcCliModel::CreateSSLConnect() { return new CSSLConnect(); }

void CTcCliModel::DestroySSLConnect(CSSLConnect* connect) { delete connect; }

// Either output may be NULL; FALSE is returned for a NULL client alone. The buffer starts as
// zeros, so the text is empty when GetSecret writes nothing.
BOOL CTcCliModel::GetClientSslSettings(CTcClient* client, SslConnString* text, SslConnFlags* flags) {
    if (!client) return FALSE;
    std::vector<char> secret(1024, 0);
    client->GetSecret(3, secret.data(), static_cast<int>(secret.size()));
    if (text) text->SetString(secret.data());
    std::fill(secret.begin(), secret.end(), 0);
    if (flags) *flags = client->GetSslFlags();
    return TRUE;
}

// NULL means the default connection. The flag is reduced to 0 or 1 before the comparison, so going
// from 1 to 5 is no change and keeps the socket. A real change closes it, so that no open
// connection runs on under the former setting.
void CTcCliModel::SetKeepAlive(CSSLConnect* connect, int flag) {
    if (!connect) connect = m_pDefaultSsl;
    if (!connect) return;
    const BYTE on = flag ? 1 : 0;
    if (connect->access.m_bKeepAlive == on) return;
    connect->access.m_bKeepAlive = on;
    connect->access.CloseSocket();
}

void CTcCliModel::ResetSSLConnect(CSSLConnect* connect) {
    if (!connect) connect = m_pDefaultSsl;
    if (!connect) return;
    connect->nConfigured = 0;
    connect->nGroupId = -1;
    connect->channelText.Reset();
    connect->channelFlags.Reset();
    connect->access.CloseSocket();
}

// The reset comes first so that a NULL text or flags leaves an empty record, not the former
// group's. For the same reason neither may point at the connection's own records: they would be
// emptied before being copied.
BOOL CTcCliModel::SetSSLConnect(CSSLConnect* connect, int32_t groupId, const SslConnString* text,
                                const SslConnFlags* flags) {
    if (!connect) connect = m_pDefaultSsl;
    if (!connect) return FALSE;
    ResetSSLConnect(connect);
    connect->nConfigured = 1;
    connect->nGroupId = groupId;
    if (text) connect->channelText = *text;
    if (flags) connect->channelFlags = *flags;
    connect->access.CloseSocket();
    return TRUE;
}

BOOL CTcCliModel::SetSSLConnectFromClient(CSSLConnect* connect, int32_t groupId, CTcClient* client) {
    if (!connect) connect = m_pDefaultSsl;
    if (!connect) return FALSE;
    ResetSSLConnect(connect);
    // A failure here leaves the connection reset, with group -1 and nConfigured 0; the former
    // group does not come back.
    if (!client || !GetClientSslSettings(client, &connect->channelText, &connect->channelFlags)) return FALSE;
    connect->nConfigured = 1;
    connect->nGroupId = groupId;
    connect->access.CloseSocket();
    return TRUE;
}

void CTcCliModel::CloseSSLConnect(CSSLConnect* connect) {
    if (!connect) connect = m_pDefaultSsl;
    if (connect) connect->access.CloseSocket();
}

std::string CTcCliModel::GetSharedDir() const { return clibGetSharedDir(); }

BOOL CTcCliModel::SSLRequest(CSSLConnect* connect, const TCSSLREQUEST* request, int timeoutSeconds,
                             TCSSLANSWER* answer, char* error, int size) {
    if (!connect) connect = m_pDefaultSsl;
    if (!connect) {
        CopyError(error, size, kInvalid);
        return FALSE;
    }
    // One deadline covers both the search and the request, so time spent choosing a server is
    // taken from the request. A timeout of 15 gives now + 15000 ms; 0 gives deadline 0 instead of
    // a time. The product is formed in 64 bits.
    const int64_t deadline = timeoutSeconds == 0 ? 0 : clibGetTimeMillis() + int64_t{timeoutSeconds} * 1000;
    // A server is chosen only while the socket is closed. An open connection therefore stays with
    // its server even after the group's choice has run out, and the setters close the socket to
    // make new settings take effect.
    if (!connect->access.IsConnected()) {
        connect->chosen = TCHOSTSERVER{};
        if (!ChooseWebSite(connect->nGroupId, connect->channelText, connect->channelFlags, &connect->chosen, deadline,
                           error, size))
            return FALSE;
        connect->access.InitializeAccess(this, connect->chosen.szHost, connect->chosen.wPort,
                                         connect->chosen.nConnectMode, nullptr, nullptr, nullptr, connect->nGroupId,
                                         &connect->channelText, &connect->channelFlags);
    }
    return DoHttpRequest(connect, request, deadline, answer, error, size);
}

BOOL CTcCliModel::ChooseWebSite(int32_t groupId, const SslConnString& text, const SslConnFlags& flags,
                                TCHOSTSERVER* chosen, int64_t deadline, char* error, int size) {
    *chosen = TCHOSTSERVER{};
    TCHOSTGROUP group;
    std::vector<TCHOSTSERVER> servers;
    bool found = GetHostGroup(groupId, &group, &servers) != FALSE;
    // A search that finds nothing (index -1) leaves the group as it was read here: an expired
    // choice is then used again, and a group without a choice falls back to its first server.
    if (found && (group.nChosenServerId == -1 || group.llChoiceTime + kChoiceSeconds < std::time(nullptr))) {
        // The finder's Destroy is a delete of itself, so it must come from new. Its table has to
        // be printed before SafeDestroy, after which the pointer is not to be used.
        auto* finder = new CTWebSiteFinder();
        finder->InitializeFinder(this, CTWebSiteFinder::kSiteInfoPath, "GET", nullptr, groupId, &text, &flags);
        finder->m_nDeadline = deadline;
        TClibStr trace;
        const int index = finder->FindNearSite(trace);
        std::vector<char> table(kReportSize, 0);
        finder->PrintSiteTable(table.data(), static_cast<int>(table.size()));
        ReportText(nullptr, nullptr, "最快主站查找完成,站点序号为(%d)...\r\n%s", index, table.data());
        finder->SafeDestroy();
        if (index != -1) {
            // The index is a position among the sites, which were added in server list order, so
            // it is turned into a server id through the list read before the search. The group is
            // then read again to pick up the recorded choice.
            if (index >= 0 && index < static_cast<int>(servers.size()))
                MarkChosenHost(groupId, servers[static_cast<size_t>(index)].nServerId);
            found = GetHostGroup(groupId, &group, &servers) && group.nChosenServerId != -1;
        }
    }
    if (found) {
        // The first server stands in until the chosen id turns up, which covers a choice whose
        // server has left the list. An empty list leaves the host empty and ends in the error
        // below.
        for (size_t i = 0; i < servers.size(); ++i) {
            if (i == 0) *chosen = servers[i];
            if (servers[i].nServerId == group.nChosenServerId) {
                *chosen = servers[i];
                break;
            }
        }
        if (chosen->szHost[0]) {
            chosen->nConnectMode = ResolveHostMode(chosen->nConnectMode, group.nConnectMode);
            return TRUE;
        }
    }
    CopyError(error, size, kConnectFailed);
    return FALSE;
}

BOOL CTcCliModel::DoHttpRequest(CSSLConnect* connect, const TCSSLREQUEST* request, int64_t deadline,
                                TCSSLANSWER* answer, char* error, int size) {
    CTWebSiteAccess& access = connect->access;
    access.m_strHost.Format("%s:%d", connect->chosen.szHost, connect->chosen.wPort);
    access.m_nDeadline = deadline;
    std::string body;
    const std::string* bodyPtr = nullptr;
    // A NULL field leaves what the access already holds. The body goes by pointer so that no body
    // (NULL) stays distinct from an empty one.
    if (request) {
        if (request->method) access.m_strMethod = request->method;
        if (request->path) access.m_strPath = request->path;
        if (request->headers) access.m_strExtraHeaders = request->headers;
        if (request->body) {
            body = request->body;
            bodyPtr = &body;
        }
    }
    TClibStr header, failure;
    std::string received;
    if (!access.HttpRequest(nullptr, bodyPtr, answer ? answer->size : 0, &header, &received, &failure)) {
        CopyError(error, size, failure.GetString());
        return FALSE;
    }
    // The body must be shorter than the buffer to leave room for the terminator: 100 bytes take at
    // most 99. The max keeps a negative size from becoming a huge unsigned one. This check follows
    // the exchange, so a caller that repeats the request after this error sends it twice.
    if (!answer || !answer->buffer || received.size() >= static_cast<size_t>(std::max(answer->size, 0))) {
        CopyError(error, size, "Bad response pointer or size");
        access.CloseSocket();
        return FALSE;
    }
    CHTTPHeaders parsed;
    if (!parsed.Parse(FALSE, header.GetString())) {
        CopyError(error, size, "Parser response headers failed");
        access.CloseSocket();
        return FALSE;
    }
    // The answer is filled only from here on, so the failures above leave its fields alone. The
    // body may hold zero bytes; length tells its true end.
    answer->status = static_cast<int>(parsed.m_nStatus);
    std::snprintf(answer->statusText, sizeof(answer->statusText), "%s", parsed.m_strReason.GetString());
    std::memcpy(answer->buffer, received.data(), received.size());
    answer->buffer[received.size()] = '\0';
    answer->length = static_cast<int>(received.size());
    return TRUE;
}
