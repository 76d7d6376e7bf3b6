/*
 * Builds one request record set in a fixed buffer: the constructor opens it, each AddRow writes
 * and ends one line, and Finish closes it and returns a copy of the bytes. If the set could not be
 * opened, AddRow does nothing and Finish returns an empty string.
 */
#include "SessionManager/QuoteServices/FastHQSubscribe.h"

#include "clib/XLog.h"
#include "formats/IXStdImplV2.h"

namespace qor::mobile {

namespace {

constexpr size_t kBufferSize = 8192;

void Check(bool ok, const char* text) {
    if (!ok) XLOG(XLOG_ERR, 0, "%s %s", text, "Must be True");
}

}  // namespace

FastHQSubscribe::FastHQSubscribe() : m_buffer(new char[kBufferSize]()), m_set(std::make_unique<CIXCommon>()) {
    // The set writes straight into m_buffer, which is declared before m_set so that it is
    // destroyed after it.
    m_ok = m_set->CreateStructToNodeWrite(kFunction, m_buffer.get(), kBufferSize) != FALSE;
    if (!m_ok) return;
    m_set->ModifyPkgOpt(0x200, 0);
    m_set->InitBuffer();
}

FastHQSubscribe::~FastHQSubscribe() = default;

void FastHQSubscribe::AddRow(const std::string& code, const std::string& market, int serverType, int operType,
                             int pushType) {
    if (!m_ok) return;
    Check(m_set->SetItemValue("CODE", code.c_str()) != FALSE, "IXReq.SetItemValue(\"CODE\", m_strCode.Str())");
    Check(m_set->SetItemValue("SC", market.c_str()) != FALSE, "IXReq.SetItemValue(\"SC\", jsonItem[\"SC\"].AsStr())");
    Check(m_set->SetItemLongValue("LX", serverType) != FALSE, "IXReq.SetItemLongValue(\"LX\", nLX)");
    Check(m_set->SetItemLongValue("PkgType", 0) != FALSE, "IXReq.SetItemLongValue(\"PkgType\", 0)");
    Check(m_set->SetItemLongValue("OperType", operType) != FALSE, "IXReq.SetItemLongValue(\"OperType\", nOperType)");
    Check(m_set->SetItemLongValue("PushType", pushType) != FALSE, "IXReq.SetItemLongValue(\"PushType\", 3)");
    m_set->AddEOL();
    ++m_rows;
}

std::string FastHQSubscribe::Finish() {
    if (!m_ok) return {};
    Check(m_set->SetEOR() != FALSE, "IXReq.SetEOR()");
    const DWORD length = m_set->GetBufferLen();
    // A length beyond the 8192 bytes would make the copy read past the buffer, so such a request
    // is dropped whole, not cut.
    if (length == 0 || length > kBufferSize) return {};
    return std::string(m_buffer.get(), length);
}

}  // namespace qor::mobile
