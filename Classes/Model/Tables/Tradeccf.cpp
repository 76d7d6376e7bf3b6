/*
 * Fills the broker's trade settings from constants built into the program and answers questions
 * about company and security codes. The company lookups search the lists held by the object, while
 * the `IsZyckgpdm` test also consults a built-in prefix list that works without any loading.
 */
#include "Classes/Model/Tables/Tradeccf.h"

#include <algorithm>

namespace {

// The broker's wealth-product companies, the companies left out of the fund list, and the company
// types of the fund account opening.
constexpr const char* kLcgsdm[] = {"88", "98"};
constexpr const char* kExceptLcgsdm[] = {"88"};
struct GsType {
    const char* gsdm;
    int32_t type;
};
constexpr GsType kGsTypes[] = {{"98", 0}, {"99", 1}};
constexpr const char* kPledgePrefixes[] = {"09", "104", "105", "106", "107"};

// Needs the whole code to be equal: "88" is found, "881" is not. An absent list or code counts as
// not found.
bool contains(const TextListRef& list, const Text& code) {
    return list && code && std::find(list->begin(), list->end(), *code) != list->end();
}

bool startsWith(const std::string& code, const std::string& prefix) {
    return code.size() >= prefix.size() && code.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Builds new lists on each call, so a repeated call does not double the entries.
void Tradeccf::loadTradeccf() {
    lcgsdm = std::make_shared<std::vector<std::string>>(std::begin(kLcgsdm), std::end(kLcgsdm));
    exceptlcgsdm = std::make_shared<std::vector<std::string>>(std::begin(kExceptLcgsdm), std::end(kExceptLcgsdm));
    gsdm_selgds = makeList<Gsdm_Selgd>();
    for (const auto& row : kGsTypes) {
        auto entry = std::make_shared<Gsdm_Selgd>();
        entry->gsdm = row.gsdm;
        entry->type = row.type;
        gsdm_selgds->push_back(std::move(entry));
    }
    bweaktip = false;
    m_bjjzndtex = true;
    m_bjyfxjs = true;
}

bool Tradeccf::Islcgsdm(const Text& code) const { return contains(lcgsdm, code); }
bool Tradeccf::IsExceptLcgsdm(const Text& code) const { return contains(exceptlcgsdm, code); }

bool Tradeccf::IsZyckgpdm(const Text& code) const {
    if (!code) return false;
    for (const char* prefix : kPledgePrefixes)
        if (startsWith(*code, prefix)) return true;
    // The object's own list adds to the built-in prefixes and cannot take any away: "104001"
    // already matches "104" above. An empty text in this list would match every code.
    if (zyckgpdms)
        for (const auto& prefix : *zyckgpdms)
            if (startsWith(*code, prefix)) return true;
    return false;
}

int32_t Tradeccf::GetGsType(const Text& code) const {
    if (gsdm_selgds && code)
        for (const auto& row : *gsdm_selgds)
            if (row && model::sameText(row->gsdm, code)) return row->type;
    // Since 0 is a real type, the one of "98", callers must compare with -1 to recognise an
    // unknown company.
    return -1;
}
