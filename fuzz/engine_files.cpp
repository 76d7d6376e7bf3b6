// What the engine reads at start, over any bytes. The first byte chooses:
//   0: the engine's configuration text: the engine made on it (core settings, clusters, RPC and
//      INet groups, routes), started, given the text again as an update, and stopped;
//   1: a certificate file in a certificate folder, loaded by the transport model, then used to
//      check a signature;
//   2: the stored key pair, loaded for a key type the second byte picks; with bit 7 of the second
//      byte the file's head is written for that type, so the bytes reach the key check itself;
//   3: a device identifier file (bit 0 of the second byte: the input laid over a good record
//      rather than as the whole file), read with its two siblings.
// Nothing may crash, hang or write outside the scratch folder, and a device identifier file is
// afterwards the reader's whole record or what it was.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clib/CSysRSManager.h"
#include "crypto/TPKI.h"
#include "fuzz/FuzzInputs.h"
#include "skep/SkepCliModel.h"
#include "skep/SkepPeerCrypto.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAMachineInfo.h"
#include "taapi/TAPrintLog.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace engine_files_fuzz {

namespace fs = std::filesystem;

fuzz_inputs::ScratchFolder& Scratch() {
    static fuzz_inputs::ScratchFolder scratch("qor_fuzz_engine_files_");
    return scratch;
}

void WriteFile(const fs::path& path, const void* bytes, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

std::string ReadFile(const fs::path& path) { return taapi_test::ReadFile(path.string()); }

bool Contains(const std::string& text, const char* word) {
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    std::string folded(text.size(), '\0');
    std::transform(text.begin(), text.end(), folded.begin(), lower);
    return folded.find(word) != std::string::npos;
}

void Configuration(const std::string& xml) {
    // The device identifier folder may be named absolute, which a fuzzer must not reach.
    if (Contains(xml, "guid")) return;
    const fs::path home = Scratch().dir / "home";
    fs::create_directories(home);
    const std::string homeText = home.string() + "/";
    qor::taapi::Engine* facade =
        CTAEngine::CreateInstance(xml.data(), static_cast<int>(xml.size()), homeText.c_str(), homeText.c_str());
    // A started engine connects its groups' clients, to hosts a fuzzer must not reach.
    if (!Contains(xml, "rpcgroup") && !Contains(xml, "inetgroup")) {
        char message[256] = {};
        facade->StartupEx(message, sizeof message);
    }
    facade->Set("ConfigXml", xml.data(), static_cast<int>(xml.size()));
    taapi_test::ReleaseEngine(facade, nullptr, {});
    TAPrintLogClose();
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

void Certificate(const uint8_t* data, size_t size) {
    static CSysRSManager rsm;
    // A model a file: a model keeps every certificate it was given.
    auto* model = new CSkepCliModel(&rsm, 0, 1);
    const fs::path folder = Scratch().dir / "certs";
    fs::create_directories(folder);
    WriteFile(folder / "fuzz.pfx", data, size);
    const bool loaded = model->LoadCertificates((folder.string() + "/").c_str()) == 1;
    if (loaded != (size >= 1 && size <= SKEP_PUBLIC_KEY_ROOM)) __builtin_trap();
    const char text[] = "signed text";
    const BYTE signature[64] = {1, 2, 3};
    model->VerifyWithCertificate("fuzz", text, sizeof text, signature, sizeof signature);
    model->Release();
}

class KeyHolder : public CSkepPeerCrypto {
protected:
    void GetCompression(int* mode, int* minimum) const override {
        *mode = 0;
        *minimum = 1024;
    }
};

void KeyPair(uint8_t choice, const uint8_t* data, size_t size) {
    static const int kTypes[][2] = {{kKeyRSA, 0}, {kKeyRSA2, 1}, {kKeyECC1, 2}, {kKeySM2, 2}, {kKeyECC2, 0}};
    const int type = kTypes[choice % 5][0], index = kTypes[choice % 5][1];
    std::string file;
    if (choice & 0x80) {
        const int p = TPKI::GetKeySize(type, index, true), q = TPKI::GetKeySize(type, index, false);
        auto u32 = [&file](uint32_t v) {
            for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
        };
        file.append("PKI", 4);
        u32(static_cast<uint32_t>(type));
        u32(static_cast<uint32_t>(TPKI::GetKeyBits(type, index)));
        u32(static_cast<uint32_t>(p));
        u32(static_cast<uint32_t>(q));
        std::string keys(reinterpret_cast<const char*>(data), size);
        keys.resize(static_cast<size_t>(p + q), '\0');
        file += keys;
    } else {
        file.assign(reinterpret_cast<const char*>(data), size);
    }
    const fs::path path = Scratch().dir / "pair.pki";
    WriteFile(path, file.data(), file.size());
    KeyHolder holder;
    if (!holder.SetCrypto(type, index, 2, 3, TRUE, FALSE, 0, nullptr)) return;
    holder.LoadKeyPair(path.c_str());
}

void DeviceIds(uint8_t choice, const uint8_t* data, size_t size) {
    const fs::path folder = Scratch().dir / "ids";
    const fs::path file = folder / ".taapi-mid";
    static std::string good;
    if (good.empty()) {
        fs::create_directories(folder);
        TAMachineRecord made;
        CTAMachineInfo::LoadDeviceIds(made, folder.string());
        good = ReadFile(file);
        if (good.empty()) __builtin_trap();
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (choice & 1) {
        std::string laid = good;
        for (size_t i = 0; i < bytes.size() && i < laid.size(); ++i) laid[i] = static_cast<char>(laid[i] ^ bytes[i]);
        bytes = laid;
    }
    WriteFile(file, bytes.data(), bytes.size());
    TAMachineRecord record;
    CTAMachineInfo::LoadDeviceIds(record, folder.string());
    for (const char* id : {record.szMachineId, record.szDeviceId, record.szInstallId})
        if (!std::memchr(id, 0, 64)) __builtin_trap();
    const std::string after = ReadFile(file);
    if (after != bytes && after.size() != good.size()) __builtin_trap();
}

}  // namespace engine_files_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine_files_fuzz;
    if (size < 2 || size > (1u << 16)) return 0;
    const uint8_t* rest = data + 2;
    const size_t restSize = size - 2;
    switch (data[0] % 4) {
        case 0: Configuration(std::string(reinterpret_cast<const char*>(rest), restSize)); break;
        case 1: Certificate(rest, restSize); break;
        case 2: KeyPair(data[1], rest, restSize); break;
        default: DeviceIds(data[1], rest, restSize); break;
    }
    return 0;
}
