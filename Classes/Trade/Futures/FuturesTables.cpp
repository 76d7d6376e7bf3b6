/*
 * Answers lookups from the header's constant tables and keeps no state, so the returned spans and
 * text views stay valid for the whole run.
 */
#include "Classes/Trade/Futures/FuturesTables.h"

namespace futurestable {

std::span<const Row> rows(int16_t broker) {
    if (broker == kCodeRowBroker) return kRows104;
    return kRowsOthers;
}

std::string_view caption(Row row, uint32_t direction) {
    switch (row) {
    case Row::TradingCode: return "编       码 ";
    case Row::Code: return "合约代码 ";
    case Row::Direction: return "买      卖 ";
    case Row::OpenClose: return "开      平 ";
    case Row::PriceType: return "报价方式 ";
    case Row::Price: return "委托价格 ";
    case Row::Quantity: return direction == 0 ? "买入数量 " : "卖出数量 ";
    case Row::Funds: return "可用资金 ";
    case Row::Maxima:
    case Row::Buttons:
    case Row::Empty: break;
    }
    return {};
}

MaximaCaptions maximaCaptions(uint32_t openClose) {
    switch (openClose) {
    case 1: return {"可买平仓 ", "可卖平仓 "};
    case 2: return {"可买平今 ", "可卖平今 "};
    default: return {"可买开仓 ", "可卖开仓 "};
    }
}

int32_t maximumField(uint32_t direction, uint32_t openClose) {
    // Both numbers are unsigned, so the upper bounds are enough to keep the indexing inside the
    // table: (1, 2) gives 754, while (2, 0) and (0, 3) give 0.
    if (direction >= kMaximaFields.size() || openClose >= kMaximaFields[0].size()) return 0;
    return kMaximaFields[direction][openClose];
}

}  // namespace futurestable
