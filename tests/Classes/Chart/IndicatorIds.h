// The indicator numbers the chart's calculation takes (its zbIndex), by indicator name.
#pragma once

namespace charttest {

constexpr int kMACD = 0, kKDJ = 1, kRSI = 2, kBIAS = 3, kDMA = 4, kOBV = 5, kROC = 6, kMTM = 7, kCR = 8, kDMI = 9,
              kBRAR = 10, kVR = 11, kTRIX = 12, kEMV = 13, kWR = 14, kCCI = 15, kPSY = 16, kDPO = 17, kBOLL = 18,
              kASI = 19, kSAR = 20;

}  // namespace charttest
