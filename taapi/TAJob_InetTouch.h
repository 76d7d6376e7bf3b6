// The two jobs that turn a freshly opened connection into a secured one.
//
//   CTAJob_InetTouch     (9901) introduces the client: its identity values, the connection's
//                        local and hardware address; takes back the server time, the crypto
//                        parameters the server chose, the server's public key (its signature
//                        checked against the certificate named by the identity's OEM name) and
//                        the client's address as the server sees it.
//   CTAJob_InetSSLShake  (9902) exchanges the session key: sends the client's public key and a
//                        sealed digest of it, installs the session key the server returns
//                        enciphered under that key, and marks the client as exchanged. From
//                        then on requests at encryption level 2 or more use the session cipher.
#pragma once

#include <string>

#include "taapi/TABinaryJob.h"

class CTAJob_InetTouch : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_InetTouch)
public:
    static constexpr uint16_t kRequest = 9901;
    static constexpr int kBodySize = 82;

    CTAJob_InetTouch();
    ~CTAJob_InetTouch() override;

    void _get(const char* name, va_list args) override;
    uint32_t GetServerNow() const { return m_nServerNow; }
    // The next kind-2 site asks again, as the first of a process does (each test its own).
    static void ForgetSiteRedirectForTesting();

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

private:
    // The crypto parameters, the server key and the site of the answer (its port, 0 without
    // one, out); false (job failed) when the server is not accepted.
    bool ApplyNegotiation(CTAPeer* peer, const BYTE* block, int length, uint16_t* sitePort);
    // A site of the answer: "host:port" (or "host,port"); kind 2 asks that host, once per
    // process, for the public address the peer keeps as its third address.
    void SiteStep(CTAPeer* peer, int kind, const std::string& text);

    uint32_t m_nServerNow = 0;
};

class CTAJob_InetSSLShake : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_InetSSLShake)
public:
    static constexpr uint16_t kRequest = 9902;

    CTAJob_InetSSLShake();
    ~CTAJob_InetSSLShake() override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
};
