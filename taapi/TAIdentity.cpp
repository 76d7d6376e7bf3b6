/*
 * Keeps the texts and login password of a client's identity and counts its references. The count
 * starts at one, and the Release that brings it to zero hands the object to the engine. The
 * password store is keyed from the object's address during construction.
 */
#include "taapi/TAIdentity.h"

#include <cstring>

#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

namespace {

using namespace ta_wire;

}  // namespace

RT_IMPLEMENT_CLASS(CTAIdentity, CRTObject)

// Runs while the password store is built, after m_key (declared before it) was.
const uint8_t* CTAIdentity::FillKey() {
    uintptr_t address = reinterpret_cast<uintptr_t>(this);
    // Low byte first: address 0x12345678 starts the key with 78 56 34 12. Four-byte pointers
    // repeat from the fifth byte on.
    for (size_t i = 0; i < sizeof(m_key); ++i) m_key[i] = static_cast<uint8_t>(address >> (8 * (i % sizeof(address))));
    return m_key;
}

// Declaring m_key after m_loginPass would let its zero initializer wipe these bytes.
CTAIdentity::CTAIdentity() : m_loginPass(FillKey()) { TAPrintLog(5, "CTAIdentity(),0x%p", static_cast<void*>(this)); }

CTAIdentity::~CTAIdentity() { TAPrintLog(5, "~CTAIdentity(),0x%p", static_cast<void*>(this)); }

void CTAIdentity::AddRef() { __atomic_add_fetch(&m_nRef, 1, __ATOMIC_SEQ_CST); }

BOOL CTAIdentity::Release() {
    // Just one caller can see zero, so destruction runs once.
    if (__atomic_sub_fetch(&m_nRef, 1, __ATOMIC_SEQ_CST) != 0) return FALSE;
    if (m_pEngine) m_pEngine->DestroyObject(this);
    else Delete();
    return TRUE;
}

uint32_t CTAIdentity::GetRefCount() const { return __atomic_load_n(&m_nRef, __ATOMIC_SEQ_CST); }

void CTAIdentity::SetDevice(const char* text) { CopyText(m_szDevice, text); }
void CTAIdentity::SetBuildName(const char* text) { CopyText(m_szBuildName, text); }
void CTAIdentity::SetOEMName(const char* text) { CopyText(m_szOEMName, text); }
void CTAIdentity::SetLoginID(const char* text) { CopyText(m_szLoginID, text); }
void CTAIdentity::SetUniqueName(const char* text) { CopyText(m_szUniqueName, text); }
void CTAIdentity::SetLoginPass(const char* text) { m_loginPass.SetData(text); }
void CTAIdentity::GetLoginPass(char* buffer, int* size) { m_loginPass.GetData(buffer, size); }
