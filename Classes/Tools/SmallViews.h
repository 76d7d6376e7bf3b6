#pragma once
// Small views the screens share:
//   CustomCellBackground  the white panel behind the trade login form; it can show a four-digit
//                         check code that the form compares with what the person typed before
//                         it sends a login (made and checked on the device alone). Any touch on
//                         the panel makes a new code.
//   UIFullBackView        a backing in the list background colour with a one-point separator line
//                         along its right edge.
//   CustomButton          a button that carries an index.
//   myScrollLabel         a label whose text is wider than itself: a swipe of more than 50 points
//                         pages the offset by half the visible width, within [visible − text, 0];
//                         the delegate redraws the text at the new offset.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

namespace cg {
class Context;
}

class CustomCellBackground : public ui::View {
public:
    static constexpr int kDigits = 4;

    explicit CustomCellBackground(const cg::Rect& frame);
    std::string className() const override { return "CustomCellBackground"; }

    void drawRect(const cg::Rect& rect) override;
    // A new code of four digits from the system's secure random source, and a redraw.
    void GenYzm();
    const std::string& GetYzmstr() const { return m_yzmstr; }
    // YES only while the code is shown, and the text equals a code that has been made.
    bool IsValidYzm(const std::string& text) const;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    // Digit i in (x0 + 15 i, 5, 12, h), x0 = (w − 60) / 2 + 2, system font 21, centred.
    void DrawYzm(cg::Context& ctx, const cg::Rect& rect);
    static void DrawNumber(cg::Context& ctx, const cg::Rect& rect, int number);

    bool bcoloryzm = false;
    bool bshowyzm = false;

private:
    std::string m_yzmstr;
};

class UIFullBackView : public ui::View {
public:
    UIFullBackView(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "UIFullBackView"; }
    void drawRect(const cg::Rect& rect) override;
    // The vertical line at the rectangle's right edge, from its top to its bottom.
    static void DrawRect(const cg::Rect& rect, cg::Context& ctx);

    std::weak_ptr<EGetData> eGetData;
};

class CustomButton : public ui::Button {
public:
    explicit CustomButton(const cg::Rect& frame) : ui::Button(frame) {}
    std::string className() const override { return "CustomButton"; }
    int32_t myIndex = 0;
};

class scrollLabelDelegate {
public:
    virtual ~scrollLabelDelegate() = default;
    virtual void OnLabelScrolled(int32_t tag) = 0;
};

class myScrollLabel : public ui::Label {
public:
    static constexpr double kSwipe = 50;

    explicit myScrollLabel(const cg::Rect& frame);
    std::string className() const override { return "myScrollLabel"; }

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches&, const ui::Event&) override {}
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    double m_nxoffset = 0;     // from (visible − text) up to 0
    double m_nstrlen = 0;      // text width
    double m_nparaentlen = 0;  // visible width
    double xpos = 0;
    std::weak_ptr<scrollLabelDelegate> m_scrolldelegate;
};
