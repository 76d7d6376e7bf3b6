#pragma once
// The holding list of the dividend-mode, redemption and conversion forms: the codes the account
// holds, each with one value the form chooses (its current dividend mode, or the shares it may
// redeem or convert). Only a holdings answer rebuilds it: emptied first, then filled row by row
// when the answer succeeded, so a refused or cut-short answer leaves it empty.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ParseRecv;
class JjInfo;

class FundHoldings {
public:
    // The holdings answer: each row's `codeField` and `valueField`.
    void rebuild(const ParseRecv& answer, int32_t codeField, int32_t valueField);
    // The first entry equal to `code`, or -1.
    int32_t indexOf(const std::string& code) const;
    // The value at `index`, "" for a negative index or one past the list.
    std::string valueAt(int32_t index) const;
    std::string codeAt(int32_t index) const;
    size_t size() const { return m_codes.size(); }
    bool empty() const { return m_codes.empty(); }
    // The picker row titles: the code and name of a code the container knows, else the code.
    std::vector<std::string> titles(const JjInfo* container) const;

private:
    std::vector<std::string> m_codes, m_values;
};
