#include "taapi/TAJob.h"

#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTAJob, CRTObject)

void CTAJob::DelayConstruct(CTAEngine* engine, CTAClient* client, int, DWORD, void*) {
    TAPrintLog(5, "CTAJob::DelayConstruct, 0x%p, 0x%p, 0x%p", static_cast<void*>(engine),
               static_cast<void*>(client), static_cast<void*>(this));
}

void CTAJob::SetJobQueue(qor::taapi::CTASkepJobQueue* queue) {
    TAPrintLog(5, "CTAJob::SetJobQueue, 0x%p", static_cast<void*>(queue));
}

qor::taapi::IJob* CTAJob::ToIJob() {
    TAPrintLog(5, "CTAJob::ToIJob, 0x%p", static_cast<void*>(this));
    return nullptr;
}

CSkepJob* CTAJob::ToCSkepJob() {
    TAPrintLog(5, "CTAJob::ToCSkepJob, 0x%p", static_cast<void*>(this));
    return nullptr;
}

void CTAJob::_release() { TAPrintLog(5, "CTAJob::_release, 0x%p", static_cast<void*>(this)); }

int CTAJob::_set(const char* name, va_list) {
    TAPrintLog(3, "CTAJob::_set NOT FOUND %s", name ? name : "");
    return -1;
}

void CTAJob::_get(const char* name, va_list) { TAPrintLog(3, "CTAJob::_get NOT FOUND %s", name ? name : ""); }

int CTAJob::Execute() {
    TAPrintLog(5, "CTAJob::Execute, 0x%p", static_cast<void*>(this));
    return 0;
}

BOOL CTAJob::Cancel() {
    TAPrintLog(5, "CTAJob::Cancel, 0x%p", static_cast<void*>(this));
    return FALSE;
}

void CTAJob::SetOption(const void* data, uint32_t length) {
    if (!m_option.Copy(data, static_cast<int>(length))) length = 0;
    m_pOption = length ? m_option.GetData() : nullptr;
    m_nOptionLength = length;
}

void CTAJob::SetBody(const void* data, uint32_t length) {
    if (!m_body.Copy(data, static_cast<int>(length))) length = 0;
    m_pBody = length ? m_body.GetData() : nullptr;
    m_nBodyLength = length;
}

const char* CTAJob::ClassNameOf(const CTAJob* job) {
    const RTCLASS* cls = job ? job->GetRuntimeClass() : nullptr;
    return cls && cls->name ? cls->name : "";
}
