// The machine record the engine fills when it is built, and the 29-field machine information text
// a client sends with the login of some protocol families ("MachineInfo"). Fields are ";"-joined;
// the host may override any named field through the JSON object of "MachineInfoItem".
#pragma once

#include <string>

#include "skep/NetHost.h"

struct TAMachineRecord {
    char szComputerName[64] = {};
    char szUserName[64] = {};
    char szCpuInfo[64] = {};
    char szMemInfo[64] = {};
    char szOSVer[64] = {};
    char szAdapterNames[260] = {};
    char szAdapterDescs[260] = {};
    char szMacs[260] = {};
    char szIPv4s[260] = {};
    char szIPv6s[260] = {};
    char szDiskSns[260] = {};
    char szBiosSn[32] = {};
    char szCpuId[64] = {};
    char szMachineId[64] = {};
    char szDeviceId[64] = {};
    char szInstallId[64] = {};
    char szVolumeName[128] = {};
    char szFileSystemName[128] = {};
    char szVolumeSerial[128] = {};
    char szSystemDrive[3] = {};
    char szSystemDriveSize[32] = {};
    char szDevManufacturer[64] = {};
    char szDevModel[64] = {};
};

// What the current peer of a client contributes; all empty without a peer.
struct TAMachinePeerFacts {
    std::string connectionText;  // the peer's connection host text
    std::string localAddress;
    bool localIsIPv4 = true;
    std::string internetAddress;
    std::string internetPort;
};

class CTAMachineInfo {
public:
    // Names, OS and memory from the system, then the live adapter list.
    static void Fill(TAMachineRecord& record);
    // The adapter lists from these adapters: loopback adapters and those described as Hyper-V,
    // VMware, Virtual or VPN are left out.
    static void FillAdapters(TAMachineRecord& record, const ADAPTERINFO* adapters, int count);
    // The three device identifiers, kept in files of the folder and made once per device.
    static void LoadDeviceIds(TAMachineRecord& record, const std::string& folder);

    // The machine information text: the override when it is not empty, else the 29 fields.
    static std::string Compose(const TAMachineRecord& record, const TAMachinePeerFacts& peer,
                               const char* overrideText, const char* itemJson, const char* proxyServer,
                               const char* programName, const char* logOwner = "CTAClient");
};
