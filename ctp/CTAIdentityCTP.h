// CTAIdentityCTP: the identity of a "CT_CTP" client. It adds nothing to the engine's identity but
// its own run-time class, so the engine makes it from its own pool.
#pragma once

#include "taapi/TAIdentity.h"

class CTAIdentityCTP : public CTAIdentity {
    RT_DECLARE_CLASS(CTAIdentityCTP)
public:
    CTAIdentityCTP();
    ~CTAIdentityCTP() override;
};
