#pragma once
// Blocking TCP sockets whose operations run on a completion port. The caller issues a connect,
// send or receive and sleeps on the socket's own events while an IO thread of the model finishes
// it, continuing partial sends and receives by itself, until the time-out passes or the socket is
// shut down. Results are counts, or negative codes: -17014 the model is not running, -17010 the
// time-out passed, -17006 shut down while waiting, -17000 any other wait outcome, otherwise minus
// the socket layer's error.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "clib/CMultiEvent.h"
#include "clib/ISysRSManager.h"
#include "skep/IocpInst.h"

class IPlexSock;

class IPlexSockModel {
public:
    virtual ISysRSManager* GetResourceManager() = 0;
    virtual CIocpInst* GetIocp() = 0;
    virtual void AddSocket(IPlexSock* sock) = 0;
    virtual void RemoveSocket(IPlexSock* sock) = 0;
    virtual BOOL IsRunning() = 0;
    virtual void BeginIo() = 0;
    virtual void EndIo() = 0;
    virtual ~IPlexSockModel() = default;
};

class IPlexSock {
public:
    virtual BOOL IsConnected() = 0;
    virtual void SetConnectTimeout(int seconds) = 0;
    virtual void SetSendTimeout(int seconds) = 0;
    virtual void SetRecvTimeout(int seconds) = 0;  // -1 waits without limit
    virtual void Shutdown() = 0;
    virtual int Connect(const char* host, uint16_t port) = 0;
    virtual int Send(const void* data, int length) = 0;
    // Returns once min(minimum, size) bytes arrived, or what arrived when the peer closed.
    virtual int Recv(void* buffer, int minimum, int size) = 0;
    virtual void Close() = 0;
    virtual ~IPlexSock() = default;
};

constexpr int PLEX_MAX_THREADS = 32;

class CPlexSockModel : public IPlexSockModel {
public:
    CPlexSockModel(ISysRSManager* rsm, int threads);
    ~CPlexSockModel() override;

    BOOL Startup();
    void StopThreads();
    void Shutdown();

    ISysRSManager* GetResourceManager() override { return m_pRSM; }
    CIocpInst* GetIocp() override { return m_hSockIOCP; }
    void AddSocket(IPlexSock* sock) override;
    void RemoveSocket(IPlexSock* sock) override;
    BOOL IsRunning() override { return m_nLive.load() > 0; }
    void BeginIo() override { m_nBusy++; }
    void EndIo() override { m_nBusy--; }

private:
    static DWORD IoThreadProc(void* param);
    void IoThread(std::shared_ptr<TThreadRecord> record);

    ISysRSManager* m_pRSM;
    int m_nThreads;
    CIocpInst* m_hSockIOCP = nullptr;
    std::vector<std::shared_ptr<TThreadRecord>> m_threads;
    std::atomic<int> m_nLive{0};
    std::recursive_mutex m_lock;
    std::set<IPlexSock*> m_sockets;
    std::atomic<int> m_nBusy{0};
};

class CPlexSock : public IPlexSock {
public:
    CPlexSock(IPlexSockModel* model, int value = 0, BOOL flag = FALSE);
    ~CPlexSock() override;

    BOOL IsConnected() override { return m_hSocket.load() != -1; }
    void SetConnectTimeout(int seconds) override { m_nConnectTimeout = seconds; }
    void SetSendTimeout(int seconds) override { m_nSendTimeout = seconds; }
    void SetRecvTimeout(int seconds) override { m_nRecvTimeout = seconds; }
    void Shutdown() override;
    int Connect(const char* host, uint16_t port) override;
    int Send(const void* data, int length) override;
    int Recv(void* buffer, int minimum, int size) override;
    void Close() override;

    // On the model's IO thread: one finished operation of this socket.
    void Dispatch(BOOL ok, DWORD bytes, DWORD error, IOCP_OVERLAPPED* ov);

private:
    struct Op {
        IOCP_OVERLAPPED ov;
        int kind;  // 1 connect, 2 send, 3 receive
    };
    int Wait(int counter, int seconds, const int& result);
    void WaitIdle();

    IPlexSockModel* m_pModel;
    std::atomic<int> m_hSocket{-1};
    std::atomic<bool> m_bShutdown{false};
    std::unique_ptr<CMultiEvent> m_pEvent;
    int m_nConnectTimeout = 5, m_nSendTimeout = 5, m_nRecvTimeout = 5;
    std::atomic<int> m_nPending{0};
    SOCKBUF m_sendBuf{};
    Op m_sendOp{};
    int m_nSendResult = 0;
    SOCKBUF m_recvBuf{};
    Op m_recvOp{};
    int m_nRecvResult = 0;
    int m_nSendTotal = 0;
    int m_nRecvTarget = 0;
    int m_nRecvGot = 0;
};
