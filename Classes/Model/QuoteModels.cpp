/*
 * Gives snapshots independent copies although their level lists are shared pointers; deepCopy
 * relies on dataCopy for this.
 */
#include "Classes/Model/QuoteModels.h"

namespace {
TextListRef copyList(const TextListRef& list) {
    return list ? std::make_shared<std::vector<std::string>>(*list) : nullptr;
}
}  // namespace

SinHqInfo::SinHqInfo()
    : buyP(std::make_shared<std::vector<std::string>>()),
      buyV(std::make_shared<std::vector<std::string>>()),
      sellP(std::make_shared<std::vector<std::string>>()),
      sellV(std::make_shared<std::vector<std::string>>()) {}

std::shared_ptr<SinHqInfo> SinHqInfo::deepCopy() const {
    auto copy = std::make_shared<SinHqInfo>();
    copy->dataCopy(*this);
    return copy;
}

void SinHqInfo::dataCopy(const SinHqInfo& other) {
    if (this == &other) return;
    *this = other;
    // The assignment above made both snapshots share their lists; these lines separate them again,
    // or a change to one would show in the other.
    buyP = copyList(other.buyP);
    buyV = copyList(other.buyV);
    sellP = copyList(other.sellP);
    sellV = copyList(other.sellV);
}
