#pragma once
// The request hub's start-up operations that the launch chain calls, in one place: creating the
// hub with its two connections, loading the configuration and the session state, the traffic
// counters, and the bodies of the version and patch requests.
//
// Each call goes to the hub's own operation when the hub has it. Where the hub does not have it
// yet, the least the launch needs is done here instead (the configuration and site lists from the
// broker file; an empty version request, which the quote server answers as "no update"); those
// fallbacks go away as the hub gains the operations.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EGetData;

namespace hubstartup {

// initWithComm:tradeComm: with a new quote connection and trade connection.
std::shared_ptr<EGetData> makeHub();
void InitHqInfo(EGetData& hub);
void InitClientInfo(EGetData& hub);
void checkVersionPara(EGetData& hub);
void readDataLLTJ(EGetData& hub);
void saveDataLLTJ(EGetData& hub);
std::vector<uint8_t> getSoftVerReq(EGetData& hub);
std::vector<uint8_t> getPatchReq(EGetData& hub, int32_t offset, int16_t size);
// Whether every entry of the downloaded patch was written into "iPadpatch".
bool umpressZipPack(EGetData& hub);
void setM_strinterip(EGetData& hub, const std::string& address);

}  // namespace hubstartup
