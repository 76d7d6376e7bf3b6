/*
 * Turns a host group of the model into the sites of a load search, and one chosen server into an
 * HTTP access. Both initialisers set the request first and then look up the group's channel
 * option, which decides whether they succeed. During a search each answer passes through
 * ParseLoadAnswer, whose load figures Metric then hands to the TC site finder's scoring, so both
 * kinds of search rank servers alike.
 */
#include "tcapi/TcWebSiteFinder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/IXStdImplV2.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcSiteFinder.h"

BOOL CTWebSiteFinder::InitializeFinder(CTcCliModel* model, const char* path, const char* method, const char* host,
                                       int groupId, const SslConnString* text, const SslConnFlags* flags) {
    m_szError[0] = '\0';
    SetRequest(&model->m_PeerOpt.proxy, path, method, host);
    m_bPrepared = 0;
    SslConnOption option;
    if (!model->GetHostGroupSslOption(groupId, &option)) {
        option.Reset();
        std::snprintf(m_szError, sizeof(m_szError), "%s", "InitializeFinder Error");
        return FALSE;
    }
    const SslConnString noText;
    const SslConnFlags noFlags;
    SetSslOptions(&option, text ? text : &noText, flags ? flags : &noFlags);
    m_nGroupId = groupId;
    TCHOSTGROUP group;
    std::vector<TCHOSTSERVER> servers;
    // A group whose channel option exists but whose servers cannot be read still gives TRUE, with
    // no sites added.
    if (!model->GetHostGroup(groupId, &group, &servers)) return TRUE;
    // List order matters: ChooseWebSite uses the index of the winning site as a position in its
    // own copy of this list. The weights word passes through a signed parameter and Metric casts
    // it back, bits unchanged.
    for (const TCHOSTSERVER& s : servers)
        AddSite(s.szHost, s.wPort, static_cast<int32_t>(s.dwWeights),
                model->ResolveHostMode(s.nConnectMode, group.nConnectMode));
    return TRUE;
}

int CTWebSiteFinder::WantAckNum() { return CTcSiteFinder::AckNumFor(m_nSiteNum); }

// With weights 0, a delay of 50 and a load of 30 out of 100, p is 30 and x is 5, so the score is
// 30 + 9 x 5 = 75.
uint32_t CTWebSiteFinder::Metric(const SITEINFO& site, const FINDINFO& info) {
    return CTcSiteFinder::ScoreByDelay(static_cast<uint32_t>(site.nParam1), static_cast<uint32_t>(info.nDelay), 0,
                                       static_cast<uint32_t>(info.nCur), static_cast<uint32_t>(info.nMax));
}

BOOL CTWebSiteFinder::ParseLoadAnswer(const char* answer, int length, FINDINFO* info) {
    std::snprintf(info->szStatus, sizeof(info->szStatus), "%s", "处理成功!");
    info->nErrno = 0;
    info->bFrontException = 0;
    info->bBackException = 0;
    info->nBackDelay = 0;
    info->nMax = 100;
    info->nCur = 0;
    if (!answer || length <= 0) return TRUE;
    const std::string text(answer, static_cast<size_t>(length));
    const size_t end = text.find("\r\n\r\n");
    // Only what follows the first blank line is parsed; text without one is taken as a body alone.
    const std::string body = end == std::string::npos ? text : text.substr(end + 4);
    CIXCommon set;
    if (!set.LoadFromJSONMIX(TRUE, "", body.data(), static_cast<DWORD>(body.size())) || !set.SeekToRow(1)) {
        // Kept as an idle server; the log says why a server may look idle.
        TAPrintLog(4, "CTWebSiteFinder: unreadable site load answer (%d bytes)", length);
        return TRUE;
    }
    char max[32] = {}, now[32] = {};
    set.GetItemValueFromKey("max", max, sizeof(max));
    set.GetItemValueFromKey("now", now, sizeof(now));
    const long capacity = std::atol(max);
    // Capacities 0 to 2 become 2, so one user on a server of capacity 1 counts as 50 percent load,
    // not 100. An empty "max" reads as 0 and also ends as 2, unlike the 100 of an unreadable body.
    info->nMax = static_cast<int32_t>(capacity >= 0 && capacity <= 2 ? 2 : capacity);
    info->nCur = static_cast<int32_t>(std::atol(now));
    return TRUE;
}

BOOL CTWebSiteAccess::InitializeAccess(CTcCliModel* model, const char* host, uint16_t port, int mode,
                                       const char* path, const char* method, const char* hostText, int groupId,
                                       const SslConnString* text, const SslConnFlags* flags) {
    m_szError[0] = '\0';
    SetRequest(&model->m_PeerOpt.proxy, host, port, mode, path ? path : "/", method ? method : "GET",
               hostText ? hostText : "");
    SslConnOption option;
    if (!model->GetHostGroupSslOption(groupId, &option)) {
        option.Reset();
        std::snprintf(m_szError, sizeof(m_szError), "%s", "InitializeAccess Error");
        return FALSE;
    }
    const SslConnString noText;
    const SslConnFlags noFlags;
    SetSslOptions(&option, text ? text : &noText, flags ? flags : &noFlags);
    m_nGroupId = groupId;
    return TRUE;
}
