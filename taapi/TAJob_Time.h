// Two jobs that send nothing. CTAJob_Time is delivered through the engine's default queue no
// sooner than "Time" seconds after Execute (checked on the engine's one-second heartbeat).
// CTAJob_Null is posted to the default queue at once with the result its caller set beforehand
// (error type 7 unless changed), so a host's own events travel the same road as real jobs.
#pragma once

#include "taapi/TAOriginJob.h"

class CTAJob_Time : public CTAOriginJob {
    RT_DECLARE_CLASS(CTAJob_Time)
public:
    CTAJob_Time();
    ~CTAJob_Time() override;

    int _set(const char* name, va_list args) override;
    int Execute() override;

private:
    INT64 m_tStart = 0;
    int32_t m_nDelay = 0;
};

class CTAJob_Null : public CTAOriginJob {
    RT_DECLARE_CLASS(CTAJob_Null)
public:
    CTAJob_Null();
    ~CTAJob_Null() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    int Execute() override;

private:
    TClibStr m_strData;
};
