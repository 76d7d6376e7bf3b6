// The 5X family ("CT_5X"): a trade-centre server spoken to in the TC protocol over the engine's own
// connection handling, site balancing, heartbeat and job queue. The engine's peer carries the TC
// framing (packet family 14, head version 14); the TC protocol state (server information,
// dictionaries, login data) lives in a CTcClient that this client takes from the TC client model
// the engine's 5X clients share (one per engine, made with the first 5X client when the engine's
// "TCAPI"/"Enable" is on, released with the last).
//
// Balance and loader (request 3000, or 3010 by entry point with the engine's "Balance"/"ByEPID"):
// a 48-byte body; the answer's three words are the current load, the capacity and a third word
// that by entry point is the level (0xFFFFFFFF refuses) and otherwise has the busy bit 0.
// The heartbeat is the TC heartbeat (request 3001, 17 bytes). The TC login and calls are the
// TC50 jobs (TAJob_TC50.h), which talk through the client's CTcPeerEx over the engine peer.
#pragma once

#include <mutex>
#include <string>

#include "taapi/TAClient.h"
#include "taapi/TAIdentity.h"

class CTcCliModel;
struct TATcModelSetup;
class CTcClient;
class CTcPeerEx;

class CTAIdentity5X : public CTAIdentity {
    RT_DECLARE_CLASS(CTAIdentity5X)
public:
    CTAIdentity5X();
    ~CTAIdentity5X() override;
};

class CTAClient5X : public CTAClient {
    RT_DECLARE_CLASS(CTAClient5X)
public:
    static constexpr uint16_t kBalanceRequest = 3000;
    static constexpr uint16_t kBalanceByEntryPoint = 3010;
    static constexpr int kBalanceBody = 48;
    static constexpr uint32_t kRefusedLevel = 0xFFFFFFFF;

    CTAClient5X();
    ~CTAClient5X() override;

    // Makes the TC client when the engine has a TC client model.
    void Attach(CTAEngine* engine, DWORD number) override;

    // The TC client's options (see the family's table); every key goes to the base without a TC
    // client.
    int _set(const char* name, va_list args) override;
    // "ClientType", "ClientVer", "SessionID" (int32) from the TC client.
    void _get(const char* name, va_list args) override;

    BOOL BalanceRequestBuilder(BYTE* body, int room, const IPADDR16& local, UINT64 mac, uint16_t* request,
                               int* length) override;
    BOOL BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info) override;
    SKEPTRANS* LoaderRequestBuilder(CTAPeer* peer, int user) override;
    BOOL LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) override;
    SKEPTRANS* HeartBeatRequestBuilder(CTAPeer* peer, int user) override;
    BOOL HeartBeatAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;
    // No close request exists.
    SKEPTRANS* CloseRequestBuilder(CTAPeer* peer, int user) override;
    BOOL CloseAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;

    // The TC client talks through the TC peer, forwarding to this engine peer (the client's
    // current one, which a TC50 job binds before it runs), or loses it for NULL; either way the
    // TC client is then in state 5.
    void AttachTcPeer(CTAPeer* peer);

    CTcClient* GetTcClient() const { return m_pTcClient; }
    CTcCliModel* GetTcModel() const { return m_pTcModel; }
    // The TC peer the TC client talks through; NULL without a TC client.
    CTcPeerEx* GetTcPeer() const { return m_pTcPeer; }

    // The TC client model an engine made at its set-up, with a reference for the caller; NULL
    // when the engine's TC library is off.
    static CTcCliModel* AcquireEngineModel(CTAEngine* engine);
    // The engines' maker of their TC client model (bound with the families).
    static CTcCliModel* MakeEngineModel(CTAEngine* engine, const TATcModelSetup& setup);

private:
    bool ByEntryPoint() const;
    // Reads the three answer words; the refused flag by the mode.
    struct Load {
        uint32_t current = 0, maximum = 0, third = 0;
        bool refused = false;
    };
    Load ReadLoad(const BYTE* body) const;

    CTcCliModel* m_pTcModel = nullptr;
    CTcClient* m_pTcClient = nullptr;
    CTcPeerEx* m_pTcPeer = nullptr;  // one reference
    std::string m_strMachineItem;
};
