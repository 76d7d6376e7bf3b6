#pragma once
// The mode setters the trade screen sends a fund form by name before it shows it (ResetJjgs:,
// ResetJjgs:withlcflag:, setBcpdjflag: ...), as its function table lists them.

#include <string_view>

class FundSettings {
public:
    virtual ~FundSettings() = default;
    // `b` is the second argument of a two-argument setter, -1 for none. Unknown names are ignored.
    virtual void applySetting(std::string_view name, int a, int b) = 0;
};
