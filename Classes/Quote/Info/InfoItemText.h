#pragma once
// The texts every information screen builds the same way from an item of the information service:
// the time heading, the file location of its text on the server and whether it is today's.

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/Model/QuoteModels.h"

namespace info_text {

// "<year>年<month>月<day>日 <hour>时" of a date yyyymmdd and a time hhmmss, without leading zeros.
std::string timeText(int32_t ymd, int32_t hms);
// The information folder, the year and month (yyyymm) of the date, "/" and the file name.
std::string location(const std::string& folder, int32_t ymd, const std::string& fileName);
// The device's date as yyyymmdd.
int32_t today();
// Items of a title answer with their titles cut at the fixed field's first zero byte.
std::vector<MineInfo> trimmedTitles(std::vector<MineInfo> items);

}  // namespace info_text
