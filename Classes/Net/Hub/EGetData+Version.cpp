// The hub's housekeeping exchanges: software version and server clock, patch pieces and the patch
// package, host base, and the Hong Kong real-time quote login with its chain.
//
// The parsers run on quote workers. They fill their result dictionary there and post every change
// of hub state to the main loop; the post goes ahead of the delivery, so the screen's action sees
// the hub already updated.

#include <cstring>
#include <ctime>

#include "Classes/Model/VersionText.h"
#include "Classes/Net/Hub/DeviceAddress.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/Hub/PatchPackage.h"
#include "Classes/Net/Hub/VersionCheck.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Settings.h"

namespace {

// A view and not a copy, so `data` has to outlive it. Missing data becomes an empty span, which
// the decoders have to handle.
std::span<const uint8_t> versionBytes(const HqResultData& data) {
    if (!data.resultData) return {};
    return {data.resultData->data(), data.resultData->size()};
}

// A result that is no dictionary counts as 0, which the login chain treats as a failure.
int resultStat(const ns::Value& result) {
    auto dict = result.dictionary();
    return dict ? dict->objectForKey("RESULTSTAT").intValue() : 0;
}

// The queued change holds the hub weakly: it neither keeps the hub alive nor runs after it is
// gone. The hub is passed in as an argument, so callers need not capture `this`. It must be owned
// by a shared_ptr, or shared_from_this throws.
void postToMain(EGetData& hub, std::function<void(EGetData&)> change) {
    std::weak_ptr<EGetData> weak = std::static_pointer_cast<EGetData>(hub.shared_from_this());
    ns::RunLoop::main().post([weak, change = std::move(change)] {
        if (auto h = weak.lock()) change(*h);
    });
}

void applyClock(EGetData& hub, const version_check::ServerClock& c) {
    hub.sysYMD = c.sysYMD;
    hub.hourDiff = c.hourDiff;
    hub.minuteDiff = c.minuteDiff;
    hub.secondDiff = c.secondDiff;
    hub.b_yesterday = c.b_yesterday;
}

}  // namespace

// ---- software version --------------------------------------------------------------------------------

std::vector<uint8_t> EGetData::getSoftVerReq() {
    sys::csrand(static_cast<unsigned>(std::time(nullptr)));
    version_check::SoftVerRequest r;
    // Resolving the local name can hold the calling thread for up to two seconds; past that the
    // address is 0.
    r.deviceIp = device_address::deviceIPAdress2ul();
    // Without a suitable interface r.mac keeps its initial content.
    device_address::getMacAddress(r.mac.data());
    if (auto config = brokerConfig())
        r.configVersion = model::PackSoftVersion(model::describe(config->fversion) + "." + model::describe(config->assversion));
    auto& settings = sys::Settings::shared();
    r.clientId = settings.text("Tokens.soft_version_id", "");
    r.clientKey = std::string(settings.secret("Tokens.soft_version_key").reveal());
    auto body = version_check::softVerRequest(r);
    // The plain copy of the key is overwritten as soon as the body has been built from it.
    std::fill(r.clientKey.begin(), r.clientKey.end(), '\0');
    return body;
}

void EGetData::getSoftVerAns(const HqResultData& data, ns::Dictionary& result) {
    const auto answer = version_check::decodeSoftVer(versionBytes(data));
    // An answer without a whole version block does not decode: the check failed, whatever the
    // link said.
    result.setObject(answer.hasBlock ? std::to_string(data.resultStat) : "-1", "RESULTSTAT");
    const auto clock = version_check::serverClock(answer.serverTime, sys::clock().wallSeconds());
    bool needUpdate = false;
    if (answer.hasBlock) {
        result.setObject(answer.major(), "MAJORVER");
        result.setObject(answer.minor(), "MINORVER");
        result.setObject(std::to_string(answer.quitFlag), "QUITFLAG");
        // The package is checked against the record in this answer, not against m_phash, which
        // changes only when the posted block runs.
        if (answer.hasRecord && answer.recordLength() != 0)
            needUpdate = patch_package::isNeedUpdate(patchPackagePath(), answer.record);
        result.setObject(std::to_string(needUpdate ? 1 : 0), "isPatch");
    }
    // Everything is captured by value, because the block runs after this method may have returned.
    // The clock is applied in any case, while the digest and the update flag change only with a
    // whole version block.
    postToMain(*this, [clock, answer, needUpdate](EGetData& hub) {
        applyClock(hub, clock);
        if (!answer.hasBlock) return;
        if (answer.hasRecord) {
            // Keeps the announced digest for the patch requests and for the check before
            // unpacking. An answer without a record leaves the earlier digest in place.
            std::memcpy(hub.m_phash, answer.record.data(), sizeof hub.m_phash);
            hub.hashLength = static_cast<int32_t>(answer.recordLength());
        }
        hub.m_isNeedUpdate = needUpdate;
    });
}

// ---- patch pieces and package --------------------------------------------------------------------------

std::vector<uint8_t> EGetData::getPatchReq(int32_t offset, int16_t size) {
    // Remembered for getPatchAns, which chooses the file mode from it, so the next piece should be
    // asked for only after the previous answer has been handled.
    m_nOffset = offset;
    return version_check::patchRequest(offset, size, std::span<const uint8_t, 20>(m_phash, 20));
}

void EGetData::getPatchAns(const HqResultData& data, ns::Dictionary& result) {
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    int32_t received = 0;
    // A piece that is cut short or cannot be written reports 0, so the shell asks for it again
    // instead of counting bytes the file does not hold.
    if (auto piece = version_check::decodePatchPiece(versionBytes(data))) {
        // Offset 0 starts the package file anew and any other offset appends. The offset is not
        // used to position the write, so pieces have to arrive in order.
        if (isWriteZipPack(piece->data(), static_cast<uint32_t>(piece->size()), m_nOffset == 0 ? "wb" : "ab"))
            received = static_cast<int32_t>(piece->size());
    }
    result.setObject(ns::Value(received), "recvLen");
}

std::string EGetData::patchPackagePath() const {
    // Quote workers ask for this path while the main thread may be changing the folder, hence the
    // lock.
    std::lock_guard lock(m_stateLock);
    return patch_package::packagePath(m_brokerFolder);
}

std::string EGetData::patchFolderPath() const {
    std::lock_guard lock(m_stateLock);
    return patch_package::patchFolder(m_brokerFolder);
}

void EGetData::noteBrokerFolder() {
    std::string folder = clientinfos && clientinfos->caches ? model::describe(clientinfos->caches->brokerFolder()) : "";
    // A null folder is described as "(null)"; it is cleared so that it does not become part of a
    // path.
    if (folder == "(null)") folder.clear();
    std::lock_guard lock(m_stateLock);
    m_brokerFolder = std::move(folder);
}

// True when the package file does not match the digest kept in m_phash.
bool EGetData::isNeedUpdateZipPack() const {
    return patch_package::isNeedUpdate(patchPackagePath(), std::span<const uint8_t, 20>(m_phash, 20));
}

bool EGetData::isWriteZipPack(const uint8_t* bytes, uint32_t length, const char* mode) const {
    // Null is accepted only together with length 0.
    if (bytes == nullptr && length != 0) return false;
    return patch_package::writePiece(patchPackagePath(), {bytes, length}, mode);
}

// Checks the package against the announced digest before unpacking. A mismatch deletes the file,
// so the next download starts from nothing.
bool EGetData::umpressZipPack() {
    const std::string package = patchPackagePath();
    if (isNeedUpdateZipPack()) {
        ns::log("WARN patch package does not match the announced digest; deleted, not unpacked");
        patch_package::discard(package);
        return false;
    }
    // The four update flags go in with their present values and are copied back whatever unpack
    // returns, so parts already unpacked stay marked.
    patch_package::UnpackFlags flags{tradeUpdateFlag, scinfoUpdateFlag, timecfgUpdateFlag, ahUpdateFlag};
    const bool ok = patch_package::unpack(package, patchFolderPath(), flags);
    tradeUpdateFlag = flags.trade;
    scinfoUpdateFlag = flags.scinfo;
    timecfgUpdateFlag = flags.timecfg;
    ahUpdateFlag = flags.ah;
    return ok;
}

bool EGetData::RePlaceResourcesToPatch(const std::string& name, const std::string& type, int) const {
    return patch_package::seedResource(patchFolderPath(), name, type);
}

// ---- host base -------------------------------------------------------------------------------------------

std::vector<uint8_t> EGetData::getHostBaseDataReq() { return version_check::hostBaseRequest(); }

// A second source for the server clock: date and time arrive as separate numbers, but they go
// through the same applyClock as the version answer.
void EGetData::getHostBaseDataAns(const HqResultData& data) {
    const auto a = version_check::decodeHostBase(versionBytes(data));
    const auto clock = version_check::serverClockFrom(a.ymd, a.hms, a.yesterday, sys::clock().wallSeconds());
    postToMain(*this, [clock](EGetData& hub) { applyClock(hub, clock); });
}

// ---- Hong Kong real-time quote login -------------------------------------------------------------------------

std::vector<uint8_t> EGetData::getGgRealHqReq(const std::string& user, const std::string& pass) const {
    return version_check::realHqLoginRequest(user, pass);
}

std::vector<uint8_t> EGetData::getGgBrigeReq() { return version_check::bridgeRequest(); }

std::vector<uint8_t> EGetData::getGgUserLoginReq() { return version_check::userLoginRequest(); }

// Takes the FlagChange value as a plain int. Keep posts nothing, Set turns the Hong Kong login
// flag on, and any other value turns it off. The state may be gone when the block runs, hence the
// test inside.
void EGetData::applyFlagChange(int change) {
    if (change == static_cast<int>(version_check::FlagChange::Keep)) return;
    const bool on = change == static_cast<int>(version_check::FlagChange::Set);
    postToMain(*this, [on](EGetData& hub) {
        if (hub.clientinfos) hub.clientinfos->m_brealggflag = on;
    });
}

void EGetData::getGgRealHqAns(const HqResultData& data, ns::Dictionary& result) {
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    applyFlagChange(static_cast<int>(version_check::decodeRealHqLogin(versionBytes(data))));
}

// Reports the status only and leaves the login flag alone, unlike getGgRealHqAns.
void EGetData::getGgRealHqAns1(const HqResultData& data, ns::Dictionary& result) {
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
}

void EGetData::getNetBridgeAns(const HqResultData& data, ns::Dictionary& result) {
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    // dealBridgeFlag reads this entry back and goes on only when it is 1.
    result.setObject(std::to_string(version_check::decodeBridgeStatus(versionBytes(data))), "bridgestatus");
}

void EGetData::getGgUserLoginAns(const HqResultData& data, ns::Dictionary& result) {
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    applyFlagChange(static_cast<int>(version_check::decodeUserLogin(versionBytes(data))));
}

// Wraps a request body and the method that handles its answer into one operation. Both the
// operation and its action are given a shared pointer to the hub.
void EGetData::queueQuote(int16_t reqID, int16_t reqNo, uint8_t target, int16_t port, std::vector<uint8_t> body,
                          void (EGetData::*action)(const ns::Value&), const char* name) {
    auto self = std::static_pointer_cast<EGetData>(shared_from_this());
    auto op = GetDataOperation::initWithTransferData(self, reqID, reqNo, target, port, std::move(body),
                                                     ns::Action::method(self, name, action));
    addOperation(std::move(op));
}

// The one flag that permits the chain. It is read again at later steps, because an answer in
// between can clear it.
bool EGetData::hkLoginWanted() const { return clientinfos && clientinfos->m_brealggflag; }

// Starts the chain of version check, quote login, bridge and user login. Each step is queued from
// the handler of the one before, so a failed answer simply ends it.
void EGetData::startCheckVersion() {
    if (!hkLoginWanted()) return;
    queueQuote(18, 4622, 255, 10000, getSoftVerReq(), &EGetData::dealTheSoftVer, "dealTheSoftVer:");
}

void EGetData::dealTheSoftVer(const ns::Value& result) {
    if (resultStat(result) > 0) RealggLogin();
}

void EGetData::RealggLogin() {
    if (!hkLoginWanted()) return;
    const auto& login = clientinfos->realggInfos;
    // A missing login record or a missing name is sent as empty text rather than stopping the
    // request.
    const std::string user = login && login->username ? *login->username : std::string();
    std::string pass = login && login->userpass ? *login->userpass : std::string();
    queueQuote(33, 10004, 1, 10004, getGgRealHqReq(user, pass), &EGetData::dealRealHqFlag, "dealRealHqFlag:");
    // Overwrites the local copy of the password once the request body has been built.
    std::fill(pass.begin(), pass.end(), '\0');
}

void EGetData::dealRealHqFlag(const ns::Value& result) {
    if (resultStat(result) < 1) {
        // A refused login turns the flag off, so later calls of startCheckVersion do nothing until
        // it is set again.
        if (clientinfos) clientinfos->m_brealggflag = false;
        return;
    }
    // The link may report success while the login answer itself clears the flag; the parser's
    // change is posted ahead of this action, so the test sees it.
    if (hkLoginWanted()) AddBridge();
}

bool EGetData::AddBridge() {
    queueQuote(31, 9914, 3, 9914, getGgBrigeReq(), &EGetData::dealBridgeFlag, "dealBridgeFlag:");
    // Says that the request was queued, not that the bridge stands; that is known only in
    // dealBridgeFlag.
    return true;
}

void EGetData::dealBridgeFlag(const ns::Value& result) {
    auto dict = result.dictionary();
    // Both the link result and the bridge's own status must be good before the user login goes
    // out.
    if (resultStat(result) > 0 && dict && dict->objectForKey("bridgestatus").intValue() == 1) OnUserLogin();
}

void EGetData::OnUserLogin() {
    queueQuote(32, 4610, 3, 3005, getGgUserLoginReq(), &EGetData::dealUserLogin, "dealUserLogin:");
}
