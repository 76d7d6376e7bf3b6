// CTWebSiteFinder and CTWebSiteAccess: the TC library's web site search and the HTTP access to
// the server it chose, for the model's HTTPS connection objects (CTcCliModel::CSSLConnect).
//
// The search asks every server of a group "GET /ng/apis/SiteInfo" (the transport's HTTP probe)
// and reads the load from the answer's body, a JSON record set whose first row has "max" and
// "now". Every answer counts: an unreadable body is a server with MAX 100 and CUR 0, that is an
// idle one, so an error page wins the search; the score is the TC site finder's, with BE-DELAY 0.
#pragma once

#include "skep/SiteAccess.h"
#include "skep/WebSiteFinder.h"

class CTcCliModel;
struct SslConnString;
struct SslConnFlags;

class CTWebSiteFinder : public CWebSiteFinder {
public:
    static constexpr const char* kSiteInfoPath = "/ng/apis/SiteInfo";

    CTWebSiteFinder() : CWebSiteFinder(nullptr) {}

    // The request (the model's proxy options, path, method, host text), the group's channel and
    // its servers as the sites. FALSE with "InitializeFinder Error" when the group is absent:
    // the search then has no sites.
    BOOL InitializeFinder(CTcCliModel* model, const char* path, const char* method, const char* host, int groupId,
                          const SslConnString* text, const SslConnFlags* flags);

    void Destroy() override { delete this; }
    int WantAckNum() override;
    uint32_t Metric(const SITEINFO& site, const FINDINFO& info) override;
    int ParseAnswer(const char* answer, int length, FINDINFO* info) override {
        return ParseLoadAnswer(answer, length, info);
    }
    // The load of one answer (header and body, or a body alone); TRUE in every case.
    static BOOL ParseLoadAnswer(const char* answer, int length, FINDINFO* info);

    BYTE m_bPrepared = 0;
    int m_nGroupId = -1;
    char m_szError[64] = {};
};

class CTWebSiteAccess : public CWebSiteAccess {
public:
    CTWebSiteAccess() : CWebSiteAccess(nullptr) {}

    // The chosen server (host, port, mode), the request (path "/" and method "GET" by default)
    // and the group's channel. FALSE with "InitializeAccess Error" when the group is absent.
    BOOL InitializeAccess(CTcCliModel* model, const char* host, uint16_t port, int mode, const char* path,
                          const char* method, const char* hostText, int groupId, const SslConnString* text,
                          const SslConnFlags* flags);

    int m_nGroupId = -1;
    char m_szError[64] = {};
};
