/*
 * Takes the packed decimal dates and times of information items apart by integer division, and
 * prepares their titles and file locations for display and requests.
 */
#include "Classes/Quote/Info/InfoItemText.h"

#include <algorithm>
#include <charconv>

#include "Classes/Model/ModelBase.h"

namespace info_text {

std::string timeText(int32_t ymd, int32_t hms) {
    // For 20240305 and 93000: 20240305 / 10000 = 2024, 305 / 100 = 3, 20240305 % 100 = 5 and 93000
    // / 10000 = 9, giving "2024年3月5日 9时".
    return std::to_string(ymd / 10000) + "年" + std::to_string(ymd % 10000 / 100) + "月" + std::to_string(ymd % 100) +
           "日 " + std::to_string(hms / 10000) + "时";
}

std::string location(const std::string& folder, int32_t ymd, const std::string& fileName) {
    // Dividing by 100 drops the day: 20240305 becomes 202403.
    return folder + std::to_string(ymd / 100) + "/" + fileName;
}

int32_t today() {
    const std::string ymd = model::localYmd(model::now());
    int32_t value = 0;
    // The value stays 0 when the text does not start with a number.
    std::from_chars(ymd.data(), ymd.data() + ymd.size(), value);
    return value;
}

std::vector<MineInfo> trimmedTitles(std::vector<MineInfo> items) {
    // A title without a zero byte keeps its full size, because find then answers npos and min
    // picks the size.
    for (MineInfo& m : items)
        if (m.theTitle) m.theTitle->resize(std::min(m.theTitle->size(), m.theTitle->find('\0')));
    return items;
}

}  // namespace info_text
