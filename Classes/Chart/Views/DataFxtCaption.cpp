// The caption of the K-line chart: the values of the bar under the cursor over the three panes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Tools/ScreenSession.h"

namespace {

// The indicator caption: the title (with `params` parameters), the first line's format and the
// names of the later lines ("" for a line the indicator does not have).
struct ZbCaption {
    const char* title;
    int params;
    const char* first;
    const char* names[3];
};
// Rows are found by position with zbIndex, 0 to 20, so their order must not change. Two positions
// are also tested by number in drawCaption: row 7, whose "%i" format is bypassed for a
// whole-number one, and row 9, which has four lines. `params` may be at most 4, the size of the
// array it runs over.
constexpr ZbCaption kZbCaptions[21] = {
    {"MACD", 3, "DIF %.2f", {"DEA ", "MACD ", ""}},
    {"KDJ", 3, "K %.2f", {"D ", "J ", ""}},
    {"RSI", 3, "RSI1 %.2f", {"RSI2 ", "RSI3 ", ""}},
    {"BIAS", 3, "BIAS1 %.2f", {"BIAS2 ", "BIAS3 ", ""}},
    {"DMA", 3, "DIF %.2f", {"AMA ", "", ""}},
    {"OBV", 1, "OBV %.2f", {"MAOBV ", "", ""}},
    {"ROC", 2, "ROC %.2f", {"MAROC ", "", ""}},
    {"MTM", 2, "MTM %i", {"MAMTM ", "", ""}},
    {"CR", 3, "CR %.2f", {"MA1 ", "MA2 ", ""}},
    {"DMI", 2, "PDI %.2f", {"MDI ", "ADX ", "ADXR "}},
    {"BRAR", 1, "BR %.2f", {"AR ", "", ""}},
    {"VR", 2, "VR %.2f", {"MAVR ", "", ""}},
    {"TRIX", 2, "TRIX %.2f", {"MATRIX ", "", ""}},
    {"EMV", 2, "EMV %.2f", {"MAEMV ", "", ""}},
    {"WR", 2, "WR1 %.2f", {"WR2 ", "", ""}},
    {"CCI", 1, "CCI %.2f", {"", "", ""}},
    {"PSY", 2, "PSY %.2f", {"MAPSY ", "", ""}},
    {"DPO", 2, "DPO %.2f", {"MADOP ", "", ""}},
    {"BOLL", 1, "BOLL %.2f", {"UPPER ", "LOWER ", ""}},
    {"ASI", 1, "ASI %.2f", {"MAASI ", "", ""}},
    {"SAR", 4, "SAR %.2f", {"", "", ""}},
};

ui::Font captionFont() { return ui::Font::systemFont(ui::Font::systemFontSize()); }
double textWidth(const std::string& s) { return ui::sizeWithFont(s, captionFont()).width; }

// Sets the label's text and width at x, keeping its y; `height` as given.
void place(ui::Label& l, const std::string& text, double x, double height) {
    // The y set by the layout code is kept, so a label must have been put on its row before it is
    // placed here.
    l.setText(text);
    l.setFrame(cg::Rect(x, l.frame().origin.y, textWidth(text), height));
}

}  // namespace

// Both comparisons are strict, so an equal value, and also a NaN, takes the level colour.
cg::Color DataFxtComponent::kColor(float value, float reference) const {
    if (value > reference) return screen::color(eGetData, &tagEMBCLRCFG::HQ_KPCOLOR).cgColor();
    if (value < reference) return screen::color(eGetData, &tagEMBCLRCFG::HQ_KNCOLOR).cgColor();
    return screen::color(eGetData, &tagEMBCLRCFG::HQ_LEVELCOLOR).cgColor();
}

// Shrinks the font a point at a time until the text fits between x and one point short of
// drawWidth. With drawWidth 600 and x 520 the room is 79. Every call starts again from the system
// size, so a text that gets shorter grows back.
void DataFxtComponent::fitToRoom(ui::Label& label, float x) {
    const double room = drawWidth - x - 1;
    double size = std::trunc(ui::Font::systemFontSize());
    ui::Font font = ui::Font::systemFont(size);
    while (ui::sizeWithFont(label.text(), font).width > room && size > 5) font = ui::Font::systemFont(--size);
    label.setFont(font);
    // At size 5 the text may still be too wide, so the frame is cut to the room. When x lies
    // beyond drawWidth the room is negative and the width becomes 0.
    const double w = std::min(room, ui::sizeWithFont(label.text(), font).width);
    label.setFrame(cg::Rect(x, label.frame().origin.y, std::max(0.0, w), titleHeight));
}

// Runs in drawPass after calVol and calZB, because it reads m_MaxVol (through volumeScale) and the
// rows of m_ZbData. Each early return leaves the labels after it with their previous texts.
void DataFxtComponent::drawCaption() {
    // The first bar has no bar before it: the caption keeps its texts there.
    if (m_ReadNum < 1 || cursor < 1 || cursor >= static_cast<int>(m_AnalyseData.size())) return;
    const Analyse_Unit& B = m_AnalyseData[cursor];
    // R is the reference for the colours and the percentage: the bar before the cursor. At cursor
    // 1 it is the bar itself, so the change reads 0.00% and the close takes the level colour.
    const Analyse_Unit& R = cursor >= 2 ? m_AnalyseData[cursor - 1] : B;
    const int pre = currInfo ? currInfo->dataPre : 2;
    const char* priceFmt = chart::priceFormat(pre);
    const double t = titleHeight;

    static const char* const periods[7] = {"5分钟 ", "15分钟 ", "30分钟 ", "60分钟 ", "日线 ", "周线 ", "月线 "};
    place(*preMa5, periodIndex >= 0 && periodIndex < 7 ? periods[periodIndex] : "", kLineRect.origin.x, t);
    const float mas[3] = {B.maFive, B.maTen, B.maTwn};
    ui::Label* maLabels[3] = {pMA5.get(), pMA10.get(), pMA20.get()};
    double x = preMa5->frame().maxX();
    for (int k = 0; k < 3; ++k) {
        const std::string text = chart::formatInt("MA%lld ", maParam(k)) + chart::format(priceFmt, mas[k]);
        place(*maLabels[k], text, x, t);
        x = maLabels[k]->frame().maxX() + 5;
    }

    char date[48];
    // Periods 0 to 3 are the minute ones. Date 20240315 with time 570, counted in minutes from
    // midnight, gives "03/15 09:30"; the other periods print the date number as it is.
    if (periodIndex >= 0 && periodIndex <= 3)
        std::snprintf(date, sizeof date, "%02d/%02d %02d:%02d", B.date / 100 % 100, B.date % 100, B.time / 60, B.time % 60);
    else
        std::snprintf(date, sizeof date, "%i", B.date);
    // The cursor's date box and the two end dates share the row under the indicator pane, so one
    // group is hidden while the other shows.
    const bool shown = fxtCross && fxtCross->showFlag;
    for (ui::View* v : {static_cast<ui::View*>(lDate.get()), static_cast<ui::View*>(lZaf.get()),
                        static_cast<ui::View*>(dateBox.get())})
        v->setAlpha(shown ? 1 : 0);
    minDate->setAlpha(shown ? 0 : 1);
    maxDate->setAlpha(shown ? 0 : 1);
    // Keeps the box's centre 47.5 from both ends: with drawWidth 600, xPos 10 gives 47.5 and 590
    // gives 552.5. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp does not allow.
    const float c = std::clamp(fxtCross ? fxtCross->xPos : 0.0f, 47.5f, std::max(47.5f, drawWidth - 47.5f));
    lDate->setText(date);
    lDate->setFrame(cg::Rect(kLineRect.origin.x + c - 47.5, zbRect.maxY() + 1, 85, dateHeight));
    // A previous close of 10 and a close of 10.5 give 5.00; a previous close of 0 or less gives 0
    // instead of a division by zero.
    const float change = R.closep > 0 ? (B.closep - R.closep) * 100 / R.closep : 0;
    lZaf->setText(chart::format("%.2f", change) + "%");
    lZaf->setTextColor(ui::Color(kColor(B.closep, R.closep)));
    lZaf->setFrame(cg::Rect(lDate->frame().maxX() - 1, lDate->frame().origin.y, textWidth(lZaf->text()), dateHeight));
    // Comes last because it wraps the frames of lDate and lZaf, and lZaf's width depends on its
    // new text.
    dateBox->setFrame(cg::Rect(lDate->frame().origin.x + 2, lDate->frame().origin.y - 1,
                               lDate->frame().size.width + lZaf->frame().size.width + 4, dateHeight));

    const float prices[4] = {B.openp, B.highp, B.lowp, B.closep};
    ui::Label* priceLabels[4] = {lOpen.get(), lHigh.get(), lLow.get(), lClose.get()};
    x = kLineRect.origin.x;
    // Title and value are chained, each starting where the one before ends, so a longer price
    // pushes the later pairs to the right.
    for (int k = 0; k < 4; ++k) {
        place(*titleArray[k], titleArray[k]->text(), x, t);
        place(*priceLabels[k], chart::format(priceFmt, prices[k]), titleArray[k]->frame().maxX(), t);
        priceLabels[k]->setTextColor(ui::Color(kColor(prices[k], R.closep)));
        x = priceLabels[k]->frame().maxX();
    }

    // In the unit of the axis beside them, whatever chart was shown before.
    const double volX = volRect.origin.x + 1;
    // The unit follows the pane's largest volume, not this bar's: with a largest volume of 2500000
    // it is 100, and a bar of 1234500 reads 12345.00.
    const float unit = volumeScale().unit;
    place(*vol1, "VOL " + chart::format("%.2f", B.volumn / unit), volX, t);
    if (m_ZbData.empty()) return;
    // If there are fewer indicator rows than bars, the last row stands in for the bars past the
    // end.
    const zb_Unit& Z = m_ZbData[std::min<size_t>(static_cast<size_t>(cursor), m_ZbData.size() - 1)];
    place(*vol2, "MA5 " + chart::format("%.2f", Z.vol_Five / unit), vol1->frame().maxX() + 5, t);
    place(*vol3, "MA10 " + chart::format("%.2f", Z.vol_Ten / unit), vol2->frame().maxX() + 5, t);
    // Without a quote the type is 0, so neither branch below is taken; that is why the second one
    // may use currInfo without testing it.
    const int type = currInfo ? EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(currInfo->setcode)) : 0;
    const bool index = currInfo && currInfo->zsflag;
    // Stays empty for an index or another market. For type 100, ActiveCapital counts in ten
    // thousands: volume 500000 against 1000 gives 5.00%. For type 102, an amount of exactly 100000
    // is still written out in full.
    std::string turnover;
    if (type == 102 && !index)
        // In double, as the quote panel's 持仓 rounds it: a float quotient puts 121500 at 12.1万.
        turnover = "持仓量 " + (B.amount > 100000 ? chart::format("%.1f", B.amount / 10000.0) + "万" : chart::format("%.0f", B.amount));
    else if (type == 100 && !index && currInfo->ActiveCapital > 0)
        turnover = "换手 " + chart::format("%.2f", B.volumn * 100.0 / (currInfo->ActiveCapital * 10000.0)) + "%";
    vol4->setText(turnover);
    if (!turnover.empty()) fitToRoom(*vol4, static_cast<float>(vol3->frame().maxX() + 5));

    if (zbIndex < 0 || zbIndex > 20) return;
    const ZbCaption& cap = kZbCaptions[zbIndex];
    const auto record = zbSettings(static_cast<int16_t>(zbIndex));
    // A missing settings record shows its parameters as 0 in the title.
    const int P[4] = {record ? record->nParam1 : 0, record ? record->nParam2 : 0, record ? record->nParam3 : 0,
                      record ? record->nParam4 : 0};
    std::string title = std::string(cap.title) + "(";
    for (int k = 0; k < cap.params; ++k) title += (k ? "," : "") + std::to_string(P[k]);
    title += ") ";
    place(*prezb, title, zbRect.origin.x, t);
    const float values[4] = {Z.zb_1, Z.zb_2, Z.zb_3, Z.zb_4};
    // Converting a NaN, an infinity or a float too large for long long is undefined, so such
    // values show as 0.
    const std::string first = zbIndex == 7 ? chart::formatInt("MTM %lld", std::isfinite(values[0]) && std::fabs(values[0]) < 1e18f ? static_cast<long long>(values[0]) : 0)
                                           : chart::format(cap.first, values[0]);
    place(*zb1, first, prezb->frame().maxX(), t);
    ui::Label* later[3] = {zb2.get(), zb3.get(), zb4.get()};
    x = zb1->frame().maxX() + 5;
    for (int k = 0; k < 3; ++k) {
        // An empty name marks a line the indicator lacks; its label is emptied, which also clears
        // what the previous indicator left there.
        const std::string text = *cap.names[k] ? cap.names[k] + chart::format("%.2f", values[k + 1]) : "";
        // Row 9 is the one with a fourth line, so its last label may shrink to stay in the pane.
        // zb4 is empty for the other indicators, so the smaller font does not show there.
        if (zbIndex == 9 && k == 2) {
            later[k]->setText(text);
            fitToRoom(*later[k], static_cast<float>(x));
        } else {
            place(*later[k], text, x, t);
        }
        x = later[k]->frame().maxX() + 5;
    }
}
