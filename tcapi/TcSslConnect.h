// CTcCliModel::CSSLConnect: a connection object of the model's HTTPS provider: the group whose
// best server it talks to, the channel records, the server chosen for it and the HTTP access to
// that server. The model makes one at construction (its default connection) and destroys it at
// shutdown. One caller at a time uses a connection object.
//
// The provider's requests and answers:
//   TCSSLREQUEST  method, path, extra header lines, body (each NULL: the access's own / none)
//   TCSSLANSWER   the caller's body buffer and its size; the status code, its text, the body length
#pragma once

#include "tcapi/TcCliModel.h"
#include "tcapi/TcWebSiteFinder.h"

struct TCSSLREQUEST {
    uint32_t cbSize = sizeof(TCSSLREQUEST);
    const char* method = nullptr;
    const char* path = nullptr;
    const char* headers = nullptr;
    const char* body = nullptr;
};

struct TCSSLANSWER {
    char* buffer = nullptr;
    int size = 0;
    int status = 0;
    char statusText[64] = {};
    int length = 0;
};

class CTcCliModel::CSSLConnect {
public:
    CSSLConnect() = default;
    virtual ~CSSLConnect() {
        channelText.Reset();
        channelFlags.Reset();
        access.CloseSocket();
    }
    CSSLConnect(const CSSLConnect&) = delete;
    CSSLConnect& operator=(const CSSLConnect&) = delete;

    int nConfigured = 0;  // 1 once a group has been set
    int nGroupId = -1;
    SslConnString channelText;
    SslConnFlags channelFlags;
    TCHOSTSERVER chosen;
    CTWebSiteAccess access;
};
