#include "Classes/Model/TradeRecords.h"

InputSave::~InputSave() { cleandata(); }

void InputSave::store(SecretBytes& slot, const uint8_t* bytes, int32_t len) {
    model::wipe(slot);
    slot.emplace();
    if (bytes && len > 0) slot->assign(bytes, bytes + len);
}

void InputSave::setReloginSession(const Text& token) {
    model::wipe(reloginsession);
    reloginsession = token;
}

void InputSave::cleandata() {
    gddm = "";
    branchId = "";
    accout = "";
    releasePassword();
    releaseauthPassword();
    releasereloginsession();
    releasedfjymm();
    releasezjmm();
    sessionID = 0;
}
