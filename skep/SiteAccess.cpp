/*
 * Carries out one request and one answer at a time over a connection opened on demand. Exchange
 * connects if there is no socket, passes the request to the virtual Send, reads through the
 * virtual RecvAnswer, and closes the connection unless keep-alive is set. CWebSiteAccess supplies
 * the two virtual methods for HTTP; its HttpRequest builds the header text and splits the answer
 * at the first blank line. SetRequest has to name the site before the first HttpRequest. The
 * shared state is m_conn, where a socket of -1 means not connected.
 */
#include "skep/SiteAccess.h"

#include <netinet/in.h>

#include <cstdio>

#include "skep/HttpHeaders.h"
#include "skep/NetHost.h"
#include "skep/SockApi.h"

namespace {

constexpr char kDefaultHeaders[] =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/68.0.3440.106 Safari/537.36\r\n"
    "Accept: */*\r\n"
    "Accept-Language: zh-CN,zh;q=0.9\r\n"
    "Cache-Control: no-cache\r\n";

void SetText(TClibStr* out, const char* text) {
    if (out) *out = text;
}

}  // namespace

CSiteAccess::~CSiteAccess() { CloseSocket(); }

void CSiteAccess::CloseSocket() {
    if (m_conn.hSocket == -1) return;
    // DropLeftover goes by the descriptor number, so it runs while the number is still ours; after
    // the close the system may give it to another socket.
    DropLeftover(m_conn.hSocket);
    SocketClose(m_conn.hSocket);
    m_conn.hSocket = -1;
}

BOOL CSiteAccess::Connect(TClibStr* error) {
    const char* first = m_site.szHost;
    // The socket's family must suit the first host it reaches: the first configured proxy, or the
    // site itself without one. With slot 0 at PROXY_NONE and a proxy in slot 1, that is
    // szServer[1].
    for (int h = 0; h < 2; h++) {
        if (m_proxy.naType[h] != PROXY_NONE) {
            first = m_proxy.szServer[h];
            break;
        }
    }
    BOOL v6 = FALSE;
    SocketResolve(first, TRUE, &v6);
    DWORD err = 0;
    // The socket layer sends with MSG_NOSIGNAL, so no socket option is needed against SIGPIPE.
    m_conn.hSocket = SocketCreate(v6 ? AF_INET6 : AF_INET, TRUE, 0, &err);
    m_conn.bSsl = 0;
    m_conn.pSslSession = nullptr;
    if (m_conn.hSocket < 0) {
        // IsConnected compares with -1 only, so other negative values are brought to it.
        m_conn.hSocket = -1;
        if (error) error->Format("Socket Create Error:%d", static_cast<int>(err));
        return FALSE;
    }
    char msg[256] = "";
    if (!ConnectViaProxy(&m_conn.hSocket, m_site.szHost, m_site.nPort, &err, msg, sizeof(msg))) {
        SetText(error, msg);
        CloseSocket();
        return FALSE;
    }
    return TRUE;
}

int CSiteAccess::Exchange(const std::string& request, int capacity, std::string* answer, TClibStr* error) {
    if (!IsConnected() && !Connect(error)) return -1;
    if (m_site.nParam2 == 3) {
        SetText(error, kSslNotSupported);
        return -1;
    }
    DWORD err = 0;
    const int length = static_cast<int>(request.size());
    // A partial send is a failure too: the peer would hold half a request, so the connection
    // cannot be reused.
    if (Send(&m_conn, request.data(), length, &err) != length) {
        if (error) error->Format("Socket Send Error: %d", static_cast<int>(err));
        CloseSocket();
        return -1;
    }
    std::string buffer(static_cast<size_t>(capacity > 0 ? capacity : 0), '\0');
    const int n = RecvAnswer(&m_conn, buffer.data(), static_cast<int>(buffer.size()), &err);
    if (n <= 0) {
        if (error) error->Format("Socket Recv Error: %d", static_cast<int>(err));
        CloseSocket();
        return -1;
    }
    // Cut to the bytes received and handled by length, so zero bytes inside the answer survive.
    buffer.resize(static_cast<size_t>(n));
    if (answer) *answer = std::move(buffer);
    if (!m_bKeepAlive) CloseSocket();
    return n;
}

// ---------------------------------------------------------------------------------------------

void CWebSiteAccess::SetRequest(const PROXYOPTIONS* options, const char* host, uint16_t port, int mode,
                                const char* path, const char* method, const char* hostHeader) {
    // An open connection is left as it is, and Exchange keeps using it; with keep-alive, call
    // CloseSocket before changing to another site.
    SetOptions(options);
    std::snprintf(m_site.szHost, sizeof(m_site.szHost), "%s", host ? host : "");
    m_site.nPort = port;
    m_site.nParam1 = 0;
    m_site.nParam2 = mode;
    m_strPath = path ? path : "/";
    m_strMethod = method ? method : "GET";
    m_strHost = hostHeader ? hostHeader : "";
}

BOOL CWebSiteAccess::HttpRequest(const char* extraHeaders, const std::string* body, int sizeHint, TClibStr* header,
                                 std::string* answerBody, TClibStr* error) {
    TClibStr head;
    head.Format("%s %s HTTP/1.1\r\n", m_strMethod.GetString(), m_strPath.GetString());
    if (!m_strHost.IsEmpty()) head.AppendFormat("Host: %s\r\n", m_strHost.GetString());
    if (m_bKeepAlive) head += "Connection: keep-alive\r\n";
    // Exactly one header set is used: the caller's, else the object's, else the defaults. They are
    // not merged. Each line given must end in CRLF, because the blank line follows directly.
    if (extraHeaders) {
        head += extraHeaders;
    } else if (!m_strExtraHeaders.IsEmpty()) {
        head += m_strExtraHeaders;
    } else {
        head += kDefaultHeaders;
    }
    const bool hasBody = body && !body->empty();
    if (hasBody) head.AppendFormat("Content-Length: %d\r\n", static_cast<int>(body->size()));
    head += "\r\n";
    std::string request(head.GetString(), static_cast<size_t>(head.GetLength()));
    if (hasBody) request += *body;

    std::string answer;
    // The capacity covers header and body together: a hint of 1000 allows 3048 bytes in all.
    if (Exchange(request, sizeHint + 2048, &answer, error) < 0) return FALSE;
    const size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) {
        // Without a blank line the raw answer becomes the error text, which shows the caller what
        // the peer sent.
        if (error) *error = answer.empty() ? TClibStr("Bad http response") : TClibStr(answer.data(), static_cast<int>(answer.size()));
        CloseSocket();
        return FALSE;
    }
    // The four characters of the blank line belong to the header. For "HTTP/1.1 200 OK", CRLF CRLF
    // and "hi", end is 15, the header has 19 characters and the body is "hi".
    const std::string headerText = answer.substr(0, end + 4);
    if (header) *header = TClibStr(headerText.data(), static_cast<int>(headerText.size()));
    if (answerBody) *answerBody = answer.substr(end + 4);
    // The server's word overrides keep-alive; otherwise the next Exchange would send on a
    // connection that the peer is ending.
    if (headerText.find("Connection: close") != std::string::npos) CloseSocket();
    return TRUE;
}

int CWebSiteAccess::Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) {
    return skep_http::SendRequest(*this, conn, data, length, error);
}

int CWebSiteAccess::RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) {
    return skep_http::RecvAnswer(*this, conn, static_cast<char*>(buffer), size, error);
}
