/*
 * Registers the identity's run-time class under CTAIdentity and logs each object's construction
 * and destruction.
 */
#include "ctp/CTAIdentityCTP.h"

#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAIdentityCTP, CTAIdentity)

CTAIdentityCTP::CTAIdentityCTP() { TAPrintLog(5, "CTAIdentityCTP(),0x%p", static_cast<void*>(this)); }

CTAIdentityCTP::~CTAIdentityCTP() { TAPrintLog(5, "~CTAIdentityCTP(),0x%p", static_cast<void*>(this)); }
