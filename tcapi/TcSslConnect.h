// CTcCliModel::CSSLConnect: a connection object of the model's HTTPS provider: the group whose
// best server it talks to, the channel records, and the server chosen for it. The model makes one
// at construction (its default connection) and destroys it at shutdown.
#pragma once

#include "tcapi/TcCliModel.h"

class CTcCliModel::CSSLConnect {
public:
    CSSLConnect() = default;
    virtual ~CSSLConnect() = default;
    CSSLConnect(const CSSLConnect&) = delete;
    CSSLConnect& operator=(const CSSLConnect&) = delete;

    int nConfigured = 0;  // 1 once a group has been set
    int nGroupId = -1;
    SslConnString channelText;
    SslConnFlags channelFlags;
    TCHOSTSERVER chosen;
};
