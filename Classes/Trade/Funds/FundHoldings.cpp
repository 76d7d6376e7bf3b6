/*
 * Keeps the codes and values of the last holdings answer in two lists and looks them up by code or
 * row; rebuild alone writes them and adds to both for each row, so one index fits both.
 */
#include "Classes/Trade/Funds/FundHoldings.h"

#include "Classes/Model/JjInfo.h"
#include "Classes/Net/TradeLink/ParseRecv.h"

void FundHoldings::rebuild(const ParseRecv& answer, int32_t codeField, int32_t valueField) {
    m_codes.clear();
    m_values.clear();
    if (!answer.bsucflag || answer.IsTimeOut()) return;
    for (int32_t row = 0; row < answer.nrownum; ++row) {
        m_codes.push_back(answer.getFieldData(row, codeField));
        m_values.push_back(answer.getFieldData(row, valueField));
    }
}

int32_t FundHoldings::indexOf(const std::string& code) const {
    for (size_t i = 0; i < m_codes.size(); ++i)
        if (m_codes[i] == code) return static_cast<int32_t>(i);
    return -1;
}

// The sign is tested before the cast, which would turn -1 into a huge number. So indexOf's -1 for
// a code not held can be passed straight in and gives "".
std::string FundHoldings::valueAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_values.size()) return {};
    return m_values[static_cast<size_t>(index)];
}

std::string FundHoldings::codeAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_codes.size()) return {};
    return m_codes[static_cast<size_t>(index)];
}

std::vector<std::string> FundHoldings::titles(const JjInfo* container) const {
    std::vector<std::string> out;
    out.reserve(m_codes.size());
    for (const auto& code : m_codes) out.push_back(container ? container->GetJJDescribe(code) : code);
    return out;
}
