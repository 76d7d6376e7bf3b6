/*
 * Draws two backing panels and handles the touches of a check code and a paging label. A touch on
 * the first panel makes a new code and asks for a redraw; the code is painted, and can be matched,
 * only while bshowyzm is set. The label notes where a touch starts, turns the distance at its end
 * into a new offset and leaves the drawing to its delegate.
 */
#include "Classes/Tools/SmallViews.h"

#include <openssl/rand.h>

#include <algorithm>

#include "Classes/Tools/GridDrawing.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Graphics.h"

// ---- CustomCellBackground ----

CustomCellBackground::CustomCellBackground(const cg::Rect& frame) : ui::View(frame) {}

void CustomCellBackground::drawRect(const cg::Rect&) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    const cg::Rect b = bounds();
    const double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    grid_drawing::drawLinearGradient(*ctx, ui::Color::white(), ui::Color::white(), b);
    ctx->saveGState();
    ctx->setStrokeColor(ui::Color::white().cgColor());
    ctx->setLineWidth(1);
    ctx->strokeRect(grid_drawing::rectFor1PxStroke(cg::Rect(x, y, w, h - 1)));
    ctx->restoreGState();
    grid_drawing::draw1PxStroke(*ctx, ui::Color::white(), {x, y + h - 1}, {x + w - 1, y + h - 1});
    // Comes last, since the white fill above would cover the digits.
    if (bshowyzm) DrawYzm(*ctx, b);
}

void CustomCellBackground::GenYzm() {
    // Static, so one flag covers every panel; a nested call returns without touching the code.
    static bool busy = false;
    if (busy) return;
    busy = true;
    std::string code;
    while (static_cast<int>(code.size()) < kDigits) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1) break;
        // Bytes 250 to 255 are drawn again: they would map to 0 to 5 and make those digits
        // likelier.
        if (byte < 250) code += static_cast<char>('0' + byte % 10);   // 250 keeps the digits even
    }
    // If the random source fails, the previous code stays in force.
    if (static_cast<int>(code.size()) == kDigits) m_yzmstr = code;
    setNeedsDisplay();
    busy = false;
}

bool CustomCellBackground::IsValidYzm(const std::string& text) const {
    // A code that was never made matches nothing, not even an empty entry.
    return bshowyzm && !m_yzmstr.empty() && text == m_yzmstr;
}

void CustomCellBackground::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    GenYzm();
    ui::View::touchesBegan(touches, event);
}

void CustomCellBackground::DrawYzm(cg::Context& ctx, const cg::Rect& rect) {
    // For width 100, x0 is 22 and the boxes start at 22, 37, 52 and 67, the last ending at 79.
    const double x0 = (rect.size.width - 60) / 2 + 2;
    for (size_t i = 0; i < m_yzmstr.size(); ++i)
        DrawNumber(ctx, cg::Rect(x0 + 15.0 * static_cast<double>(i), 5, 12, rect.size.height), m_yzmstr[i] - '0');
}

void CustomCellBackground::DrawNumber(cg::Context& ctx, const cg::Rect& rect, int number) {
    ctx.drawText(std::to_string(number), rect, ui::Font::systemFont(21).cgFont(), ui::TextAlignment::Center,
                 ui::LineBreakMode::TruncateTail);
}

// ---- UIFullBackView ----

UIFullBackView::UIFullBackView(const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)) {
    // Read once here, whereas drawRect reads the separator colour at each draw.
    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_BackColor));
}

void UIFullBackView::drawRect(const cg::Rect&) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    ctx->setStrokeColor(screen::color(eGetData, &tagEMBCLRCFG::SORT_SEPLINECOLOR).cgColor());
    ctx->setLineWidth(1);
    ctx->setShouldAntialias(false);
    // One point short of the right edge, so the bounds do not cut the stroke in half.
    DrawRect(cg::Rect(0, 0, bounds().size.width - 1, bounds().size.height), *ctx);
}

void UIFullBackView::DrawRect(const cg::Rect& rect, cg::Context& ctx) {
    ctx.beginPath();
    ctx.moveTo(rect.origin.x + rect.size.width, rect.origin.y);
    ctx.addLineTo(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
    ctx.strokePath();
}

// ---- myScrollLabel ----

// The label exists to take swipes, so it takes touches (a plain label lets them through).
myScrollLabel::myScrollLabel(const cg::Rect& frame) : ui::Label(frame) { setUserInteractionEnabled(true); }

void myScrollLabel::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    if (auto touch = ui::anyObject(touches)) xpos = touch->locationInView(this).x;
    ui::Label::touchesBegan(touches, event);
}

void myScrollLabel::touchesEnded(const ui::Touches& touches, const ui::Event&) {
    auto touch = ui::anyObject(touches);
    if (!touch || touch->tapCount() == 2) return;
    const double moved = touch->locationInView(this).x - xpos;
    // The lowest offset, where the text's end meets the right edge. With 100 visible and a text of
    // 260 it is -160, so left swipes step through -50, -100, -150 and -160. A text that fits gives
    // 0 or more, and the offset then stays at 0.
    const double low = m_nparaentlen - m_nstrlen;
    const double before = m_nxoffset;
    if (moved > kSwipe) {
        if (m_nxoffset != 0) m_nxoffset = std::min(m_nxoffset + m_nparaentlen / 2, 0.0);
    } else if (-moved > kSwipe) {
        if (m_nxoffset > low) m_nxoffset = std::max(m_nxoffset - m_nparaentlen / 2, low);
    }
    // A swipe against either end changes nothing and is not reported.
    if (m_nxoffset != before)
        if (auto d = m_scrolldelegate.lock()) d->OnLabelScrolled(tag());
}
