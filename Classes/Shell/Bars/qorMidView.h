#pragma once
// The bottom bar's eight tab buttons. Each is a normal and a highlighted picture; the picture's
// own rectangle (not the whole eighth of the bar) takes the touch, and a touch asks the host to
// show the button's screen.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Shell/Bars/BarDelegates.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/View.h"

class qorMidView : public ui::View {
public:
    static constexpr int nmenunum = 8;

    struct Button {
        const char* normalImage;
        const char* highlightedImage;
        int normalTag;
        int highlightedTag;
        int screen;  // the screen index the button shows
    };
    static constexpr std::array<Button, nmenunum> kButtons{{
        {"zixuan.png", "zixuan2.png", 12, 2, 0},
        {"paiming.png", "paiming2.png", 11, 1, 1},
        {"bankuai.png", "bankuai2.png", 14, 4, 2},
        {"jiaoyi.png", "jiaoyi2.png", 22, 20, 6},
        {"zixun.png", "zixun2.png", 15, 5, 3},
        {"caifu.png", "caifu2.png", 57, 55, 9},
        {"fuwu.png", "fuwu2.png", 58, 56, 10},
        {"wangye.png", "wangye2.png", 23, 21, 7},
    }};

    // initWithFrame:. No button is highlighted until the first layout.
    explicit qorMidView(const cg::Rect& frame);
    std::string className() const override { return "qorMidView"; }

    // Recomputes the rectangles from the current width and highlights button `n` (none outside
    // 0-7). lightIndex is not changed.
    void setSelectedIndex(int16_t n);
    // The same for the button of a screen index.
    void setSelectedIndex2(int16_t screen) { setSelectedIndex(static_cast<int16_t>(AutoChangeIndex2(screen))); }
    // Button → screen index, and screen index → button; other numbers pass unchanged.
    static int32_t AutoChangeIndex(int32_t button);
    static int32_t AutoChangeIndex2(int32_t screen);

    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    int32_t lightIndex() const { return m_lightIndex; }
    void setLightIndex(int32_t i) { m_lightIndex = i; }
    std::weak_ptr<BarItemDelegate> myDelegate;

    const std::vector<cg::Rect>& rectImageviewArray() const { return m_rects; }
    const std::vector<std::shared_ptr<ui::ImageView>>& selectImageArray() const { return m_selected; }
    const std::vector<std::shared_ptr<ui::ImageView>>& unSelectImageArray() const { return m_unselected; }
    // The button shown highlighted, -1 when none.
    int highlightedButton() const;

private:
    std::vector<cg::Rect> m_rects;
    std::vector<std::shared_ptr<ui::ImageView>> m_selected, m_unselected;
    int32_t m_lightIndex = 0;
    int32_t m_niconwidth = 0, m_niconheight = 0;
};
