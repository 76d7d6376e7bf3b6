#pragma once
// The quote core's answers from the sandbox's synthetic market (QuoteFixtures): the binary quote
// answers of the core's quote services (4650 quote, 4653 minutes, 4654 K-line, 4655 ticks, 4680
// refresh, 4679 PageAll) and the quote push of kind 111, for a security as it stands after a
// number of steps of its day. Every answer's length is the one its own counts give.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peers/quote/QuoteFixtures.h"

namespace qor::peers::CoreQuoteMarket {

// The security of a market and code; one made up (close 10.00) when the fixtures have none.
SandboxSecurity security(int16_t setcode, const std::string& code);

// Minutes traded after `step` steps: the morning's first hour and one more minute a step.
size_t tradedAfter(int step);

// `levels` bid and ask levels. The date is the machine's local day (yyyymmdd).
std::string hqInfoAnswer(const SandboxSecurity& s, int step, int levels, int localDate);
std::string zstAnswer(const SandboxSecurity& s, int step, int localDate);
std::string tickAnswer(const SandboxSecurity& s, int step, int want);
std::string fxtAnswer(const SandboxSecurity& s, int step, uint16_t lineType);
// The PushHQ record (also the answer to 4680) with `levels` levels.
std::string pushRecord(const SandboxSecurity& s, int step, int levels);
// The full data of a PageAll request.
std::string pageAllAnswer(const SandboxSecurity& s, int step, int levels, int ticks, int localDate);

}  // namespace qor::peers::CoreQuoteMarket
