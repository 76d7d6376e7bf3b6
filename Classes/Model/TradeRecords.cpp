/*
 * Stores, replaces and clears the secrets of the trade login; destruction runs the same clearing
 * as an explicit cleandata.
 */
#include "Classes/Model/TradeRecords.h"

InputSave::~InputSave() { cleandata(); }

void InputSave::store(SecretBytes& slot, const uint8_t* bytes, int32_t len) {
    // Null bytes or a length of 0 or less empty the slot instead of leaving the old secret.
    if (bytes && len > 0)
        slot.assign(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(len)));
    else
        slot.clear();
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
