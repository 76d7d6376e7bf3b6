#pragma once
// One site, one connection: request and answer exchanges over a direct or proxied connection
// that is made on the first exchange and kept between exchanges with the keep-alive flag.
// CWebSiteAccess speaks HTTP over it.
#include <string>

#include "clib/TClibStr.h"
#include "skep/DirectIo.h"
#include "skep/SiteFinder.h"

class CSiteAccess : public CDirectIo {
public:
    explicit CSiteAccess(void* owner = nullptr) : CDirectIo(owner) {}
    ~CSiteAccess() override;

    virtual int Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) = 0;
    virtual int RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) = 0;
    using CDirectIo::Send;

    // Connects when needed, sends the request and reads one answer of at most capacity bytes
    // into *answer. Its length, or -1 with the reason in *error; every failure after the
    // connect closes the connection. Without keep-alive the connection closes after the answer.
    int Exchange(const std::string& request, int capacity, std::string* answer, TClibStr* error);
    BOOL IsConnected() const { return m_conn.hSocket != -1; }
    void CloseSocket();

    SITEINFO m_site;
    DIRECTIO_CONN m_conn;
    BYTE m_bKeepAlive = 0;

private:
    BOOL Connect(TClibStr* error);
};

class CWebSiteAccess : public CSiteAccess {
public:
    explicit CWebSiteAccess(void* owner = nullptr) : CSiteAccess(owner) {}

    // The proxy options of the block and the site (host cut to 63 characters, mode 3 being
    // SSL); path NULL gives "/", method NULL "GET", host header NULL none.
    void SetRequest(const PROXYOPTIONS* options, const char* host, uint16_t port, int mode, const char* path,
                    const char* method, const char* hostHeader);
    // One HTTP exchange. Extra header lines (NULL: the object's, or the default browser lines)
    // and a body (NULL or empty: none); the answer may be up to sizeHint + 2048 bytes. TRUE with
    // the header (through its blank line) and the body when an HTTP answer came back.
    BOOL HttpRequest(const char* extraHeaders, const std::string* body, int sizeHint, TClibStr* header,
                     std::string* answerBody, TClibStr* error);

    int Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) override;
    int RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) override;
    using CSiteAccess::Send;

    TClibStr m_strPath = "/";
    TClibStr m_strMethod = "GET";
    TClibStr m_strHost;
    TClibStr m_strExtraHeaders;
};
