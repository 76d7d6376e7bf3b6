// QorUtil: class operations shared by the bridge, the core's application layer and the style
// classes — the home folder and the folders under it, simplified-to-traditional text, skins, the
// security-code and set-code tests, GBK files, account masking, run parameters, device facts and
// the text ciphers. Four process-wide settings (skin scheme, skin list, document-path switch,
// traditional-text switch) are plain values set from the main thread.
//
// Failures are answers: nullopt for a text, false for a flag, "" where the caller expects text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

class QorColorCfg;
namespace ui { class Image; }

class QorUtil {
public:
    using Text = std::optional<std::string>;

    // ---- Chinese text --------------------------------------------------------------------------
    // Loads "misc/FT2JT.dat" of the home folder (else the bundle's "FT2JT.dat") once, then the
    // market names.
    static void InitJTFTDict();
    static Text JT2FT(const std::string& text);
    static void SetFTFlag(bool on);
    static bool GetFTFlag();
    // JT2FT with the traditional-text switch on, else the text itself.
    static std::string F(const std::string& text);

    // ---- skins ---------------------------------------------------------------------------------
    static void SetSkinScheme(uint64_t scheme);
    static uint64_t GetSkinScheme();
    static void SetSkinCfg(const std::vector<std::shared_ptr<QorColorCfg>>& list);
    static const std::vector<std::shared_ptr<QorColorCfg>>& GetAllSkinCfg();
    static std::shared_ptr<QorColorCfg> GetSkinCfg(int64_t index);
    static std::string GetSkinPath();
    static std::string GetWebPath();
    static void SetUseDocumentPath(bool on);
    static std::shared_ptr<const ui::Image> GetQorSkinImg2(const std::string& folder, const std::string& name);

    // ---- market and set-code tests ---------------------------------------------------------------
    static bool IsABGG(const std::string& code, int64_t setCode);
    static bool IsABGG2(const std::string& breedType);
    static int64_t GetSetcode(const std::string& code, int64_t setCode);
    static Text GetMarketDes(const std::string& code, int64_t setCode);
    static bool IsGgSetCode(int64_t setCode);
    static bool IsABzs(const std::string& code, int64_t setCode);
    static bool IsZs(const std::string& code, int64_t setCode);
    static bool IsGzZs(const std::string& code, int64_t setCode);
    static bool IsSHZSAg(const std::string& code, int64_t setCode);
    static bool IsSHZSBg(const std::string& code, int64_t setCode);

    // ---- paths and files -----------------------------------------------------------------------
    static std::string GetUnZipPath();
    static std::string GetHomePath();
    static bool CreatePath(const std::string& path);
    // The content as GBK and one line feed; false for an empty path or content or an unwritable file.
    static bool WriteFileAsGBK(const std::string& path, const std::string& content);
    // Removes "tmp" and "log" of the home folder, the cookies and cached responses; `clearCore`
    // (the bridge's ClearCache) runs last when given.
    static void deleteCache(const std::function<void()>& clearCore = {});
    static std::string GetBindPhone();

    // ---- text helpers --------------------------------------------------------------------------
    static std::string FormatAccountTitle(const std::string& account, uint64_t firstShow, uint64_t stars);
    // Mandarin to Latin (reverse: Latin to Mandarin) and then marks stripped (reverse: kept).
    static std::string transform(const std::string& text, bool mandarinLatinReverse, bool marksReverse);
    static Text GetRunParamValue(const std::string& name, const std::string& params);
    static void Copy2Dict(const std::string& sourceKey, const std::string& targetKey, const ns::DictRef& source,
                          const ns::DictRef& target);
    static ns::ArrayRef DPYDTransform(const ns::ArrayRef& list);
    static void GetGBKStr(const Text& text, char* buffer, size_t size);
    static bool isPhoneNum(const std::string& text);
    static Text ChangeZipBase64ToStr(const std::string& text);

    // ---- device facts --------------------------------------------------------------------------
    static std::string iphoneType();
    // The model name of a machine identifier.
    static std::string ModelName(const std::string& machine);
    static Text getWifiName();
    static std::string getSysInfo2(uint32_t name);
    static std::string GetUUID() { return "MACUUID"; }
    static float GetMacOSSystemVersion() { return 10.0f; }
    static int32_t GetHQSession2() { return 0; }

    // ---- ciphers -------------------------------------------------------------------------------
    static Text DesEncrypt(const Text& text, const std::string& key);
    static Text DesDecrypt(const Text& hex, const std::string& key);
    static Text BlowfishCrypto(const std::string& text);
};

// Leading and trailing spaces (0x20 only) removed in place; returns the buffer.
char* TrimSpacesInPlace(char* text);
