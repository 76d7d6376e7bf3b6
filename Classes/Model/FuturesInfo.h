#pragma once
// Futures contracts of the account and the product code-to-name table.

#include "Classes/Model/Codable.h"

// One futures contract.
class Qhxxmx : public Codable {
public:
    QOR_CODABLE(Qhxxmx)
    int16_t njysdm = 0;  // exchange number
    Text jysName;
    Text hycode;
    Text hyname;
    int16_t nMultiplier = 0;
    uint32_t lDeliveryDate = 0;
    float fminChangeUnit = 0;  // price step
    int16_t nAccountType = 0;
    std::shared_ptr<Qhxxmx> deepcopy() const;
};

class QhxxInfo : public Codable {
public:
    QOR_CODABLE(QhxxInfo)
    ListRef<Qhxxmx> qhmxs;
    DateValue saveDate;
    // Releases every row, drops `qhmxs` and the save date.
    void releaseqhmxs();
    // The first contract whose `hycode` equals the code exactly, or null.
    std::shared_ptr<Qhxxmx> getQhmxfromhydm(const Text& hydm) const;
};

// One row of the product code-to-name table.
class Scxxmx : public Codable {
public:
    QOR_CODABLE(Scxxmx)
    Text hyjc;     // product code
    Text hyname;   // product name
    Text scjc;     // market short name ("QS", "QZ", "QD", "CZ")
    int16_t nflag = 0;
    int16_t hyDate = 0;
    uint32_t jgDate = 0;
    std::shared_ptr<Scxxmx> deepcopy() const;
};

class ScxxInfo : public Codable {
public:
    QOR_CODABLE(ScxxInfo)
    ListRef<Scxxmx> scmxs;
    DateValue saveDate;
    // Releases every row and leaves `scmxs` absent.
    void releasescmxs();
    // Appends, in table order, every row whose `scjc` equals the text; false without a row list.
    bool getScmxfromscjc(const std::string& scjc, std::vector<std::shared_ptr<Scxxmx>>& out) const;
    // The first row whose `hyjc` equals the whole text ignoring ASCII case, or null.
    std::shared_ptr<Scxxmx> getScmxfromShortString(const std::string& text) const;
};
