// MachineInfo: the device texts every login request carries ("MachineInfo", "MobileMachineInfo",
// trade field 1292 or 1235). The servers read them field by field, so the field order, the ";"
// separators and the empty fields are a wire contract, held in the formats of MachineInfo.cpp.
//
// The long builder keeps the slow device figures once per process (the live instance is Shared())
// and reads the cheap ones on every call; the engine's own text is both an input (its local address
// and port) and, for the flags 2 and 3, the whole answer. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Interfaces.h"

class MachineInfo {
public:
    // Stands in a machine text for the device's internet address, which is put in when a request
    // is sent.
    static constexpr char kAddressMark[] = "***wwipreplaceflag****";

    // The figures obtained once and kept for the life of the process.
    struct Kept {
        std::string localAddress, hardUuid, hardSerial, imei, diskSerial, mac;
        int memoryGB = 0;
        float diskGB = 0.0f;
        std::string cpuBrand;
        unsigned cpuCount = 0;
        std::string osType, cpuId;
    };
    // The figures read on every call.
    struct Current {
        std::string hostName, userName, systemVersion, bundleName, internetAddress;
    };
    // What the builder gives to and reads from the engine client of the session.
    struct Engine {
        std::function<void(const std::string& gbkItems)> setItems;
        std::function<std::string()> text;
        std::function<void(const std::string& gbkText)> setMobileText;
    };
    // The login texts' arguments.
    struct Identity {
        std::string identity, udid, token, qsbs, ver, buildver;
    };

    explicit MachineInfo(std::function<Kept()> keptSource);
    // The process-wide instance over the live device.
    static MachineInfo& Shared();
    static Kept LiveKept();
    static Current LiveCurrent(std::string internetAddress);

    // The long builder: flag 0 the "5;" text, 1 the "7;" text, 2 and 3 the engine's own text, any
    // other "taapi". The item text always reaches the engine first; the "5;" and "7;" texts are also
    // stored in it (as GBK).
    std::string Build(int flag, const Identity& who, const Current& now, const Engine& engine);
    // The kept local address (the adapters', until an engine text names one).
    std::string LocalAddress();

    // ---- the texts, without state ---------------------------------------------------------------
    // The short text "2;...": identity, udid, model part, the address mark, token, qsbs, ver, bulidver.
    static std::string ShortText(const Identity& who, const std::string& model, const std::string& systemVersion);
    // The JSON items the engine keeps (values escaped).
    static std::string ItemText(const Kept& kept, const Current& now);
    static std::string FiveText(const Kept& kept, const Current& now, const Identity& who, const std::string& port);
    static std::string SevenText(const Kept& kept, const Current& now, const Identity& who, const std::string& port);
    // The engine's port: field 25 of its text, or, when field 22 reads "a,b-c", the b.
    static std::string EnginePort(std::string_view engineText);
    // The IPv4 addresses of the adapters in list order, joined by ","; 127.0.0.1 left out.
    static std::string AdapterAddresses(const std::vector<sys::Interface>& adapters);
    // Zeroes every GBK lead byte without a valid trail byte (a text cut inside a character); true.
    static bool CleanHalfCharacter(uint8_t* bytes, size_t length);
    // "yyyy-mm-dd" of a compiler date text "Mmm dd yyyy" (an unknown month reads as 1).
    static std::string CompileDate(std::string_view dateText);

private:
    void KeepOnce();

    std::function<Kept()> m_keptSource;
    std::once_flag m_once;
    Kept m_kept;
};
