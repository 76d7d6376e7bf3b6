/*
 * A test builds a ModelFixture, starts it, makes a request that holds only the body and sends it
 * through a TestPeer, which puts the head in front. An answer keeps its head: MatchAnswer reads
 * the id from it to find the waiting transaction, and Collector cuts it off when it records the
 * body. Both recorders append under their own mutex and then notify, so a test can wait for a
 * delivery made on another thread.
 */
#pragma once
// A SKEP peer with the framed server's 12-byte head, a caller that records its deliveries, and a
// started model, for the SKEP tests.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "clib/CSysRSManager.h"
#include "skep/SkepCliModel.h"
#include "skep/SkepPeer.h"
#include "tests/peers/skep/FramedServer.h"
#include "tests/skep/SkepTestUtil.h"

namespace skeptest {

class TestPeer : public CSkepPeer {
public:
    using CSkepPeer::CSkepPeer;

    BOOL PackRequest(SKEPTRANS* t, SKEPMSG* req) override {
        // Read before nDataLen is rewritten: the move and the length field both need the size
        // without the head.
        const int body = req->nDataLen;
        if (!GetModel()->GrowMsgBuffer(req, body + 12, body)) return FALSE;
        // The two ranges overlap once the body exceeds 12 bytes, so this has to be memmove: 20
        // bytes go from 0..19 to 12..31 and share 12..19.
        std::memmove(req->Data() + 12, req->Data(), static_cast<size_t>(body));
        // The framed server's head (peers::EncodeFrame), written in place.
        BYTE* h = req->Data();
        const DWORD id = t->dwTransId;
        for (int i = 0; i < 4; i++) {
            // Lowest byte first, and the length leaves out the head: a body of 300 bytes gives
            // 0x2C, 0x01, 0, 0.
            h[i] = static_cast<BYTE>(static_cast<DWORD>(body) >> (8 * i));
            h[4 + i] = static_cast<BYTE>(id >> (8 * i));
        }
        h[8] = static_cast<BYTE>(t->wReqNo);
        h[9] = static_cast<BYTE>(t->wReqNo >> 8);
        h[10] = 0;
        h[11] = 100;
        req->nDataLen = body + 12;
        return TRUE;
    }
    BOOL UnpackAnswer(SKEPTRANS*, SKEPMSG*) override { return TRUE; }
    int GetPacketSize(int, const BYTE* data, int ready) override {
        return static_cast<int>(peers::FrameSize(data, static_cast<size_t>(ready)));
    }
    BOOL MatchAnswer(SKEPTRANS* recv, SKEPTRANS** trans, WORD* cmd, DWORD* type, DWORD* frag) override {
        const BYTE* p = recv->pAns->Data();
        // The top byte is widened before the shift, because 0x80 or more shifted by 24 does not
        // fit a signed int.
        DWORD id = p[4] | (p[5] << 8) | (p[6] << 16) | (DWORD(p[7]) << 24);
        *cmd = static_cast<WORD>(p[8] | (p[9] << 8));
        *type = p[10];
        *frag = p[11];
        *trans = FindTransaction(id, *frag >= SKEP_FINAL_FRAGMENT);
        // TRUE does not tell whether a transaction was found; that shows only in *trans.
        return TRUE;
    }

    // Deliveries of transactions without a caller (pushes, the session notice).
    void OnTransaction(CThdCtx*, CSkepPeer*, SKEPTRANS* t) override {
        std::lock_guard lock(mutex);
        // The body stays empty here, so a test can check the outcome and the id of such a delivery
        // but not its payload.
        own.push_back({t->nKind, t->nStatus, t->nErrType, t->nErrCode, t->dwTransId, ""});
        cond.notify_all();
    }
    struct Seen {
        int kind, status, errType, errCode;
        DWORD id;
        std::string body;
    };
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Seen> own;
};

// Records every delivery it gets.
class Collector : public CSkepCaller {
public:
    struct Seen {
        int kind, status, errType, errCode;
        DWORD id;
        WORD cmd;
        DWORD fragment;
        std::string body;
        std::thread::id thread;
    };

    // The count deletes nothing at zero: the test owns the object and must keep it alive while
    // deliveries can come.
    void AddRef() override { refs++; }
    void Release() override { refs--; }
    void OnTransaction(CThdCtx*, CSkepPeer*, SKEPTRANS* t) override {
        Seen s{t->nKind, t->nStatus, t->nErrType, t->nErrCode, t->dwTransId, 0, 0, "", std::this_thread::get_id()};
        // Each complete message overwrites the one before, so the last complete one in the chain
        // is recorded. Without one, cmd and fragment stay 0 and the body stays empty.
        for (SKEPMSG* m = t->pAns; m; m = m->pNext) {
            if (!m->bComplete) continue;
            s.cmd = m->wCmd;
            s.fragment = m->dwFragment;
            s.body.assign(reinterpret_cast<const char*>(m->Data()) + 12, static_cast<size_t>(m->nDataLen - 12));
        }
        std::lock_guard lock(mutex);
        seen.push_back(s);
        cond.notify_all();
    }
    // Counts all deliveries since construction, not since the last call, so one that came before
    // the wait is not missed. False means the time ran out.
    bool WaitCount(size_t n, int ms = 5000) {
        std::unique_lock lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return seen.size() >= n; });
    }
    std::vector<Seen> Seen_() {
        std::lock_guard lock(mutex);
        return seen;
    }

    std::atomic<int> refs{0};
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Seen> seen;
};

// A started model, torn down (cleaned up and released) at the end of the test.
struct ModelFixture {
    // Members are destroyed after the destructor body, so this outlives the model's Cleanup and
    // Release.
    CSysRSManager rsm;
    CSkepCliModel* model;

    explicit ModelFixture(int workers = 1, bool timer = false, int tickMs = 10) {
        model = new CSkepCliModel(&rsm, 0, workers);
        model->SetTimer(timer);
        model->SetTimerTickMs(tickMs);
    }
    bool Start() {
        char text[256];
        return model->Startup(text, sizeof(text));
    }
    ~ModelFixture() {
        model->Cleanup();
        model->Release();
    }
};

// A request with the body and command, ready for SendTransaction.
inline SKEPTRANS* MakeRequest(CSkepPeer* peer, WORD cmd, const std::string& body, WORD flags = 0) {
    SKEPTRANS* t = peer->CreateRequest(0);
    if (!t) return nullptr;
    t->wReqNo = cmd;
    t->wFlags = flags;
    CSkepCliModel* model = peer->GetModel();
    // The 16 spare bytes leave room for the 12-byte head: a 5-byte body asks for 21 and needs 17
    // once packed.
    model->GrowMsgBuffer(t->pReq, static_cast<int>(body.size()) + 16, 0);
    std::memcpy(t->pReq->Data(), body.data(), body.size());
    t->pReq->nDataLen = static_cast<int>(body.size());
    return t;
}

}  // namespace skeptest
