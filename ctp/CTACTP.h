// CTACTP: the default texts the request readers put into fields a body leaves out. Each operation
// writes at most size - 1 bytes and a zero byte into buffer; a missing buffer or a size below 1
// writes nothing.
#pragma once

class CTACTP {
public:
    // The broker ID of the last successful log-in answer ("" before it).
    virtual void GetBrokerID(char* buffer, int size) = 0;
    // The user ID of the last successful log-in answer ("" before it).
    virtual void GetUserID(char* buffer, int size) = 0;
    // The investor ID, which is the user ID.
    virtual void GetInvestorID(char* buffer, int size) = 0;
    // A fresh order reference: the next value of the order-reference counter right-aligned in 12
    // characters ("%*d"), cut to the buffer.
    virtual void NextOrderRef(char* buffer, int size) = 0;

protected:
    ~CTACTP() = default;
};
