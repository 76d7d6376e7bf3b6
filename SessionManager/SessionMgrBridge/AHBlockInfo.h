// AHBlockInfo: the A-share and Hong Kong H-share codes of the same company, read once from
// "config/ahblock.xml" of the home folder. Lookups compare the codes only and answer the other
// side's code and set code; nullopt when no pair matches or nothing was loaded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AHBlockInfo {
public:
    // Hong Kong code, Hong Kong set code, A-share code, A-share set code.
    using Pair = std::array<std::string, 4>;
    using Other = std::array<std::string, 2>;

    static AHBlockInfo& sharedInstance();
    void initXML();
    std::optional<Other> GetHStock(const std::string& aCode, uint64_t setCode) const;
    std::optional<Other> GetABStock(const std::string& hkCode, uint64_t setCode) const;
    const std::vector<Pair>& ahInfo() const { return m_ahInfo; }

private:
    std::vector<Pair> m_ahInfo;
};
