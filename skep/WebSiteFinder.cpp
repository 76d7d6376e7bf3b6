/*
 * Probes one site with an HTTP request and leaves the verdict to ParseAnswer. SetRequest stores
 * the parts of the request, which SendProbe then formats, sends and awaits on the connection
 * inside the FINDINFO. A failed send or receive ends the probe with 0, its error code and message
 * text left in that same record.
 */
#include "skep/WebSiteFinder.h"

#include <cstdio>
#include <vector>

#include "skep/HttpHeaders.h"

namespace {

void Fail(FINDINFO* info, DWORD error, int message) {
    info->nErrno = static_cast<int32_t>(error);
    LoadTransportMessage(message, info->szStatus, sizeof(info->szStatus));
}

}  // namespace

void CWebSiteFinder::SetRequest(const PROXYOPTIONS* options, const char* path, const char* method,
                                const char* host) {
    SetOptions(options);
    m_strPath = path;
    m_strMethod = method;
    m_strHost = host;
}

int CWebSiteFinder::SendProbe(const IPADDR16&, const BYTE*, FINDINFO* info) {
    const SITEINFO& site = m_aSites[info->nIndex];
    TClibStr request;
    request.Format("%s %s HTTP/1.1\r\n", m_strMethod.GetString(), m_strPath.GetString());
    if (!m_strHost.IsEmpty()) {
        request.AppendFormat("Host: %s\r\n", m_strHost.GetString());
    } else {
        // With no Host text configured, the header names the probed site itself, taken from the
        // entry that nIndex selects.
        request.AppendFormat("Host: %s:%d\r\n", site.szHost, site.nPort);
    }
    // The closing empty line ends the header; the request carries no body.
    request += "Accept-Language: zh-CN,zh;q=0.9\r\n"
               "Cache-Control: no-cache\r\n"
               "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/68.0.3440.106 Safari/537.36\r\n"
               "Accept: */*\r\n"
               "\r\n";
    DWORD err = 0;
    if (Send(&info->conn, request.GetString(), request.GetLength(), &err) < 0) {
        Fail(info, err, MSG_SITE_PROBE_SEND);
        return 0;
    }
    std::vector<char> answer(kAnswerBuffer);
    const int n = RecvAnswer(&info->conn, answer.data(), kAnswerBuffer, &err);
    // Only a negative count is a failure; any other count goes to ParseAnswer as the answer's
    // length.
    if (n < 0) {
        Fail(info, err, MSG_SITE_PROBE_RECV);
        return 0;
    }
    // The buffer dies when this method returns, so ParseAnswer must copy whatever it wants to
    // keep.
    return ParseAnswer(answer.data(), n, info);
}

int CWebSiteFinder::Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) {
    return skep_http::SendRequest(*this, conn, data, length, error);
}

int CWebSiteFinder::RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) {
    return skep_http::RecvAnswer(*this, conn, static_cast<char*>(buffer), size, error);
}
