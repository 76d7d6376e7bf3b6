// Three small jobs of the library:
//   CTAJob_Redirect  asks the connected server to pass the body on as request "ReqNo" to
//                    "Target" (9908; 9918 with "NoTouch"); the server's answer is the job's.
//   CTAJob_Version   reports the identity's build name, client type and version (9909).
//   CTAJob_CheckACC  the named call "checkacc" with a one-line account record; it succeeds only
//                    when the server's text begins with a zero result ("[[0, '").
#pragma once

#include "taapi/TAJob_InetTQL.h"

class CTAJob_Redirect : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_Redirect)
public:
    CTAJob_Redirect();
    ~CTAJob_Redirect() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    void Describe(TClibStr& text) override;

protected:
    void OnExecute() override;

    uint16_t m_wReqNo = 0;
    uint8_t m_cTarget = 0;
    bool m_bUseBridge = false;
    bool m_bNoTouch = false;
};

class CTAJob_Version : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_Version)
public:
    static constexpr uint16_t kRequest = 9909;
    static constexpr int kBodySize = 22;

    CTAJob_Version();
    ~CTAJob_Version() override;

protected:
    void OnExecute() override;
};

class CTAJob_CheckACC : public CTAJob_InetTQL {
    RT_DECLARE_CLASS(CTAJob_CheckACC)
public:
    CTAJob_CheckACC();
    ~CTAJob_CheckACC() override;

    // The account record as the job's body:
    // {'BTYPE':%s ,'ATYPE':%s,'AID':'%s','SID':'%s','PSWD':'%s','RYYB':'%s','LYYB':'%s'}
    // Quoted values have "\" and "'" escaped; BTYPE and ATYPE must be decimal integers. FALSE
    // (body unchanged) otherwise.
    bool SetCheckInfo(const char* btype, const char* atype, const char* aid, const char* sid, const char* pswd,
                      const char* ryyb, const char* lyyb);

    // The server's joined answer: a 32-bit little-endian length, then that many bytes of text.
    // Null when the text begins with a zero result; otherwise the failure's text (UTF-8).
    static const char* AnswerFault(const BYTE* body, uint32_t length);

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

private:
    bool m_bBadRecord = false;
};
