// How the K-line chart answers the user: pans, the cross-hair, zoom, taps on the indicator pane,
// double taps, the choice buttons and their pickers, the history pop-over and the settings panel.
#include <algorithm>
#include <cmath>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "Classes/Chart/Views/DataZbSettingView.h"
#include "Classes/Chart/Views/ShowHisZstViewController.h"
#include "platform/foundation/RunLoop.h"

namespace {

// The comparisons are strict, so a point lying exactly on a border that two panes share counts as
// inside neither of them.
bool strictlyInside(const cg::Rect& r, cg::Point p) {
    return p.x > r.origin.x && p.x < r.origin.x + r.size.width && p.y > r.origin.y && p.y < r.origin.y + r.size.height;
}

}  // namespace

double DataFxtComponent::distanceBetweenTwoPoints(cg::Point a, cg::Point b) {
    const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// Turns an x into a column counted from the left edge of the window; add m_LeftNum to get a bar
// index. An x beyond the drawing area is pulled back into it first: with drawWidth 300 and dPer 5,
// x 320 becomes 299 and gives column 59. Column 0 is returned while dPer is not positive, which
// avoids the division.
int DataFxtComponent::barColumn(float x) const {
    if (x > drawWidth) x = drawWidth - 1;
    return dPer > 0 ? static_cast<int>(x / dPer) : 0;
}

// Records where a gesture starts, for touchesMoved and touchesEnded to measure against. The second
// tap of a double tap returns early, so the start column and changeZbFlag still describe the first
// tap.
void DataFxtComponent::touchesBegan(const ui::Touches&, const ui::Event& event) {
    moveFlag = false;
    if (auto hub = eGetData.lock(); hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    // Zero means that no pinch has been measured: touchesMoved then takes its first distance as
    // the base, and touchesEnded ignores a two-finger release.
    originalDistance = 0;
    const auto& all = event.allTouches();
    if (all.size() == 1) {
        freshFlag = false;
        if (all[0]->tapCount() != 1) return;
        const cg::Point p = all[0]->locationInView(this);
        m_nStartPosY = static_cast<int>(p.y);
        // The pane is decided by where the finger went down. touchesEnded relies on this flag, not
        // on the release point, to choose between switching the indicator and handling the
        // cross-hair.
        changeZbFlag = strictlyInside(zbRect, p);
        // Both values are columns, not points: m_nDirection is the last column seen, m_nStartPosX
        // the column from which the next offset is measured.
        m_nDirection = m_nStartPosX = dPer > 0 ? static_cast<int>(static_cast<float>(p.x) / dPer) : 0;
        m_nLeftPos = m_originPos = m_LeftNum;
    } else if (all.size() == 2) {
        originalDistance = static_cast<float>(distanceBetweenTwoPoints(all[0]->locationInView(this), all[1]->locationInView(this)));
    }
}

// One finger moves the cross-hair when it is showing and pans otherwise. Two fingers only animate
// a preview of the zoom; the number of bars changes in touchesEnded.
void DataFxtComponent::touchesMoved(const ui::Touches&, const ui::Event& event) {
    const auto& all = event.allTouches();
    if (all.size() == 1) {
        moveFlag = true;
        const cg::Point p = all[0]->locationInView(this);
        const int k = barColumn(static_cast<float>(p.x));
        if (fxtCross->showFlag) {
            const int count = static_cast<int>(m_AnalyseData.size());
            if (count == 0) return;
            // Right of the last bar the cursor stays on that bar: m_LeftNum 90, column 15 and 100
            // bars give min(105, 99) = 99.
            const int i = std::min(m_LeftNum + k, count - 1);
            cursor = i;
            fxtCross->yPos = getYPos(m_AnalyseData[i].closep, 1);
            fxtCross->xPos = std::min(static_cast<float>(p.x), p.x > drawWidth ? drawWidth - 1 : static_cast<float>(p.x));
            fxtCross->refreshShow();
            drawCaption();
            return;
        }
        // A pan counts only while the finger is less than 70 points above or below its start and
        // has not reached the indicator pane. Outside that band m_LeftNum keeps its value, so the
        // chart stands still.
        if (!(std::abs(static_cast<int>(p.y) - m_nStartPosY) < 70 && p.y < kLineRect.size.height + volRect.size.height)) {
            m_nLeftPos = m_originPos;
            return;
        }
        if (k != m_nDirection) {
            // The start column is rewritten at the end of each move, so this is the step since the
            // previous event, not since the touch began. Dragging right lowers the index:
            // m_LeftNum 50 with a move from column 10 to 12 gives a candidate of 48.
            m_nOffset = k - m_nStartPosX;
            m_nLeftPos = m_LeftNum;
            const int candidate = m_nLeftPos - m_nOffset, limit = m_ReadNum - m_DrawNum;
            if (candidate > limit) {
                // The last page starts at m_ReadNum - m_DrawNum. With 30 bars read and 80 drawn
                // this is -50, which the max further down turns into 0.
                m_nLeftPos = limit;
            } else if (candidate < 1) {
                // Reaching the left end asks the delegate for more bars once. freshFlag then
                // blocks further requests and freezes m_LeftNum until a new one-finger touch
                // clears it.
                if (!freshFlag) {
                    freshFlag = true;
                    if (auto d = myDelegate.lock()) d->getMoreFXTData();
                }
            } else {
                m_nLeftPos = candidate;   // index 80 steps like any other
            }
        }
        if (!freshFlag) m_LeftNum = std::max(m_nLeftPos, 0);
        // Within one column nothing has shifted, so the recalculation and the repaint are skipped.
        if (k != m_nStartPosX) {
            calIt();
            setNeedsDisplay();
        }
        m_nDirection = m_nStartPosX = k;
    } else if (all.size() == 2) {
        const float d = static_cast<float>(distanceBetweenTwoPoints(all[0]->locationInView(this), all[1]->locationInView(this)));
        if (!(originalDistance > 0)) {
            originalDistance = d;
            return;
        }
        double scale = 0;
        // The preview needs a change of more than 20 points and a bar count that can still move:
        // no shrinking at 160 bars, no enlarging at 20. aniFlag allows one preview per gesture and
        // is cleared in touchesEnded.
        if (d < originalDistance - 20 && m_DrawNum <= 159 && !aniFlag) scale = 0.8;
        else if (d > originalDistance + 20 && m_DrawNum >= 21 && !aniFlag) scale = 1.2;
        if (scale == 0) return;
        aniFlag = true;
        ui::View::beginAnimations("", drawView.get());
        ui::View::setAnimationDuration(0.2);
        drawView->setTransform(cg::AffineTransform::makeScale(scale, scale));
        ui::View::commitAnimations();
    }
}

// Settles what the gesture meant, in a fixed order: pinch, double tap, tap with the cross-hair
// showing, tap on the indicator pane, end of a pan, and last a tap that brings up the cross-hair.
// The preview transform is undone first because many of these branches return early.
void DataFxtComponent::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    aniFlag = false;
    drawView->setTransform(originalTransform);
    const auto& all = event.allTouches();
    const int count = static_cast<int>(m_AnalyseData.size());
    if (all.size() == 2) {
        if (!(originalDistance > 0)) return;
        const float d = static_cast<float>(distanceBetweenTwoPoints(all[0]->locationInView(this), all[1]->locationInView(this)));
        if (d > originalDistance + 20) {
            isZoom = 2;
            // Fewer bars with an equally larger left index keeps the right edge in place: left 100
            // with 80 bars becomes left 120 with 60, and both end at 180. Pinching in does the
            // reverse, except that the left index stops at 0.
            m_DrawNum -= 20;
            m_nLeftPos += 20;
        } else if (d < originalDistance - 20) {
            isZoom = 1;
            m_DrawNum += 20;
            m_nLeftPos = std::max(m_nLeftPos - 20, 0);
        } else {
            isZoom = 0;
            cursor = m_LeftNum + m_DrawNum - 1;
            drawCaption();
            return;
        }
        // Below the minimum the count returns to 20 and the shift of 20 made above is taken back,
        // so the window stays where it was.
        if (m_DrawNum < 20) {
            m_DrawNum = 20;
            freshFlag = true;
            m_nLeftPos = std::max(m_nLeftPos - 20, 0);
        }
        // At the maximum the window shows 160 bars starting from index 0.
        if (m_DrawNum > 159) {
            m_DrawNum = 160;
            freshFlag = true;
            m_nLeftPos = 0;
        }
        m_LeftNum = m_nLeftPos > 0 ? m_nLeftPos : 0;
        if (m_LeftNum <= 20) {
            // The counter lets only the first zoom near the left end request more bars; later ones
            // just raise it.
            if (m_nZoomfreshConunt <= 0) {
                freshFlag = true;
                if (auto dl = myDelegate.lock()) dl->getMoreFXTData();
            }
            ++m_nZoomfreshConunt;
        }
        calData();
        // Skips the repaint when there are no bars, or when a repeated zoom out already stands at
        // the left end.
        if (!(m_nZoomfreshConunt >= 2 && isZoom == 1 && m_LeftNum < 1) && count > 0) {
            calIt();
            setNeedsDisplay();
        }
        isZoom = 0;
        moveFlag = false;
        return;
    }
    const auto t = all.empty() ? ui::anyObject(touches) : all[0];
    if (!t) return;
    const cg::Point p = t->locationInView(this);
    if (t->tapCount() == 2) {
        auto host = myDelegate.lock();
        // The strip between the drawing area and the right edge of the view leads to another
        // screen, provided the host says that it supports the move.
        if (p.x > drawWidth && p.x < viewWidth && p.y > kLineRect.origin.y && p.y < zbRect.maxY() && host &&
            host->respondsToTurnToZst()) {
            host->turnToZst();
            return;
        }
        bool titles = p.x > kLineRect.origin.x && p.x < kLineRect.maxX() && p.y > 0 && p.y < 2 * titleHeight;
        if (titles && zbFlag) {
            openSettings(22);
            return;
        }
        if (!titles && strictlyInside(zbRect, p) && zbFlag) {
            // The first tap of this double tap has already scheduled singleTap. Without the
            // cancel, the indicator would switch just after its settings opened.
            ns::RunLoop::main().cancelPerforms(this, "singleTap", ns::Value());
            openSettings(static_cast<int16_t>(zbIndex));
            return;
        }
        if (p.y < zbRect.origin.y) {
            if (auto d = detailDelegate.lock()) d->showGpDetail();
            return;
        }
    }
    // The wait of 0.3 seconds gives a second tap time to arrive and cancel the switch.
    const auto scheduleSingleTap = [&] {
        ns::RunLoop::main().performAfter(0.3, ns::Action::method(self(), "singleTap", &DataFxtComponent::singleTap));
    };
    if (fxtCross->showFlag) {
        if (changeZbFlag) {
            scheduleSingleTap();
            return;
        }
        // A plain tap hides the cross-hair and returns the caption to the window's last column,
        // while the end of a drag leaves it showing.
        if (!moveFlag) {
            fxtCross->showFlag = false;
            lDate->setAlpha(0);
            lZaf->setAlpha(0);
            dateBox->setAlpha(0);
            cursor = m_LeftNum + m_DrawNum - 1;
            drawCaption();
        }
        fxtCross->refreshShow();
        return;
    }
    if (changeZbFlag) {
        scheduleSingleTap();
        return;
    }
    if (moveFlag) {
        cursor = m_LeftNum + m_DrawNum - 1;
        drawCaption();
        return;
    }
    if (!(p.y > kLineRect.origin.y && p.y < kLineRect.maxY())) return;
    const int k = barColumn(static_cast<float>(p.x));
    // Centres the line on the tapped column, whereas a drag follows the finger: m_dWidth 4, dPer 5
    // and column 3 give 2 + 15 = 17.
    fxtCross->xPos = m_dWidth / 2 + dPer * static_cast<float>(k);
    if (count == 0) return;
    const int i = std::min(m_LeftNum + k, count - 1);
    cursor = m_LeftNum + k > count - 1 ? m_LeftNum + m_DrawNum - 1 : m_LeftNum + k;
    fxtCross->yPos = getYPos(m_AnalyseData[i].closep, 1);
    fxtCross->showFlag = true;
    fxtCross->refreshShow();
    drawCaption();
}

// Steps through indicators 0 to 20 and wraps: after 20 comes 0.
void DataFxtComponent::singleTap() {
    int n = zbIndex + 1;
    if (n > 20) n = 0;
    nIndeZb = n;
    changeZb(n);
}

// An index out of range or equal to the current one changes nothing, but an open settings panel is
// refilled in any case.
void DataFxtComponent::changeZb(int n) {
    if (n >= 0 && n <= 20 && n != zbIndex) {
        zbIndex = n;
        setNeedsDisplay();
    }
    if (!dataZbView->isHide) {
        dataZbView->showZbLabelName(static_cast<int16_t>(zbIndex));
        dataZbView->showZbBase();
    }
}

// The type is set before the values are loaded, because showZbBase looks up the record of the type
// that showZbLabelName stored.
void DataFxtComponent::openSettings(int16_t type) {
    dataZbView->showZbLabelName(type);
    dataZbView->showZbBase();
    dataZbView->setViewHide(false);
    bringSubviewToFront(dataZbView.get());
}

// The pending choice starts at the current period, so confirming without turning the picker
// reaches OnActionOk as "no change". The other two choice buttons work the same way, each with its
// own tag: 1 indicator, 2 period, 3 adjustment.
void DataFxtComponent::periodClickAction() {
    nSelectIndex = periodIndex;
    if (auto host = myActionDelegate.lock())
        host->popupActionSheet(300, 300, self(), periodButton, "周期选择", periodIndex, 2, 0, {}, 2);
}

void DataFxtComponent::zbClickAction() {
    nSelectIndex = zbIndex;
    if (auto host = myActionDelegate.lock())
        host->popupActionSheet(300, 300, self(), zbButton, "指标选择", zbIndex, 1, 0, {}, 2);
}

void DataFxtComponent::fqClickAction() {
    nSelectIndex = fqFlag;
    if (auto host = myActionDelegate.lock())
        host->popupActionSheet(300, 300, self(), fqButton, "复权选择", fqFlag, 3, 0, {}, 1);
}

int DataFxtComponent::numberOfRows(ui::PickerView& picker, int) {
    switch (picker.tag()) {
    case 1: return kZbIndicatorCount;
    case 2: return kPeriodCount;
    case 3: return 3;
    default: return 0;
    }
}

std::string DataFxtComponent::titleForRow(ui::PickerView& picker, int row, int) {
    const int rows = numberOfRows(picker, 0);
    if (row < 0 || row >= rows) return "";
    switch (picker.tag()) {
    case 1: return std::string(kZbIndicators[row].title);
    case 2: return kPeriods[row];
    case 3: return kAdjustments[row];
    default: return "";
    }
}

// Only remembers the row; nothing is applied until OnActionOk.
void DataFxtComponent::didSelectRow(ui::PickerView&, int row, int) { nSelectIndex = row; }

void DataFxtComponent::OnActionOk(int32_t tag) {
    if (tag == 2) {
        if (nSelectIndex < 0 || nSelectIndex > 6 || nSelectIndex == periodIndex) return;
        periodIndex = nSelectIndex;
        // The read count is cleared before the delegate is told, since the bars read so far belong
        // to the old choice.
        m_ReadNum = 0;
        if (auto d = myDelegate.lock()) d->changeFXTPara();
    } else if (tag == 3) {
        if (nSelectIndex < 0 || nSelectIndex > 2 || nSelectIndex == fqFlag) return;
        fqFlag = nSelectIndex;
        fqButton->setTitle(kAdjustments[fqFlag]);
        m_ReadNum = 0;
        if (auto d = myDelegate.lock()) d->changeFXTPara();
        if (fqFlag == 2) {
            auto hub = eGetData.lock();
            auto alert = ui::make<ui::AlertView>(hub ? hub->brokerName() : std::string(), kBackwardAlert,
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "确定",
                                                 std::vector<std::string>{});
            alert->show();
        }
    } else if (tag == 1) {
        changeZb(nSelectIndex);
    }
}

// Hands the pop-up the cursor bar and the security.
void DataFxtComponent::showHisDay() {
    // Needs a cursor that is a valid bar index; both callers check or clamp it beforehand.
    showHisZst->anaUnit = m_AnalyseData[cursor];
    if (currInfo) {
        showHisZst->gpcode = currInfo->gpcode.value_or("");
        showHisZst->setcode = currInfo->setcode;
        showHisZst->gpname = currInfo->gpname.value_or("");
        showHisZst->zsflag = currInfo->zsflag;
        showHisZst->dataPre = currInfo->dataPre;
    }
}

void DataFxtComponent::hisClickAction() {
    const int count = static_cast<int>(m_AnalyseData.size());
    if (count == 0) return;   // the pop-up shows the day of a bar: without bars there is none
    // The cursor may stand at the window's last column, which lies past the data when few bars are
    // loaded: with 30 bars and a window of 80 from index 0, 79 becomes 29.
    if (cursor > count - 1) cursor = count - 1;
    if (cursor < 0) cursor = 0;
    showHisDay();
    const cg::Rect f = showHisZst->hisZstView->frame();
    listPopover->setPopoverContentSize(cg::Size{f.size.width, f.size.height + 44});
    listPopover->presentFromRect(hisDetailButton->frame(), this, ui::ArrowAny, true);
}

// Moves the open pop-up to a neighbouring day: 2 goes forward, 1 back, anything else is ignored.
// When there is no further step, slideFlag is cleared and no request goes out.
void DataFxtComponent::dealTheDirection(int direction) {
    const int count = static_cast<int>(m_AnalyseData.size());
    auto& chart = *showHisZst->hisZstView;
    if (direction == 2) {
        if (cursor + 1 >= count) {
            chart.slideFlag = false;
            return;
        }
        chart.layer().addAnimation({"animation", "push", "fromRight", 0.5});
        cursor += 1;
    } else if (direction == 1) {
        if (cursor <= 1 || cursor - 1 >= count) {
            chart.slideFlag = false;
            return;
        }
        chart.layer().addAnimation({"animation", "push", "fromLeft", 0.5});
        cursor -= 1;
    } else {
        return;
    }
    // The pop-up must hold the new bar before it requests that day's data.
    showHisDay();
    showHisZst->requestTheHisData();
}

void DataFxtComponent::DataZbSetting(DataZbSettingView&, int16_t type, const std::array<int, 4>& params) {
    auto hub = eGetData.lock();
    // A type without a settings record has nothing to store.
    if (auto record = zbSettings(type)) {
        record->nParam1 = static_cast<int16_t>(params[0]);
        record->nParam2 = static_cast<int16_t>(params[1]);
        record->nParam3 = static_cast<int16_t>(params[2]);
        record->nParam4 = static_cast<int16_t>(params[3]);
        if (hub && hub->clientinfos && hub->clientinfos->caches && hub->clientinfos->zbxxs)
            hub->clientinfos->caches->SaveZbxx(hub->clientinfos->zbxxs);
    }
    // Recalculates just the series that the type belongs to, for instance volume averages for 21
    // and price averages for 22, before the window is worked out again and painted.
    if (type >= 0 && type <= 19) calZB();
    else if (type == 21) calVol();
    else if (type == 22) calMA();
    calIt();
    setNeedsDisplay();
}
