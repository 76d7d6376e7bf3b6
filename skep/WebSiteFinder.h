#pragma once
// The HTTP site finder: its probe is a GET (or the configured method) of a path, and the derived
// class judges the answer in ParseAnswer.
#include "clib/TClibStr.h"
#include "skep/SiteFinder.h"

class CWebSiteFinder : public CSiteFinder {
public:
    explicit CWebSiteFinder(void* owner = nullptr) : CSiteFinder(owner) {}

    // The proxy options of the block, then the request's path, method and Host header text
    // (empty: the site's "host:port").
    void SetRequest(const PROXYOPTIONS* options, const char* path, const char* method, const char* host);

    int SendProbe(const IPADDR16& local, const BYTE mac[6], FINDINFO* info) override;
    int Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) override;
    int RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) override;
    using CSiteFinder::Send;
    // The whole answer (header and body) of one site; non-zero when it is good.
    virtual int ParseAnswer(const char* answer, int length, FINDINFO* info) = 0;

    TClibStr m_strPath;
    TClibStr m_strMethod;
    TClibStr m_strHost;

    // Probe answers larger than this fail with 21019.
    static constexpr int kAnswerBuffer = 10240;
};
