#include "Classes/Tools/ThumbText.h"

#include "platform/graphics/Context.h"

namespace thumb_text {

ui::ImageRef draw(const ui::ImageRef& picture, const std::string& text, const ui::Font& font, const cg::Color& color,
                  double dx, double below) {
    if (!picture) return nullptr;
    const int w = static_cast<int>(picture->size().width);
    const int h = static_cast<int>(picture->size().height);
    if (w <= 0 || h <= 0) return picture;
    // A control makes a thumb for every state and value it may show, most never shown: the
    // picture is decoded and the text shaped only when the thumb is first drawn.
    return ui::Image::fromCGImage(cg::Image::drawnOnFirstUse(w, h, [=] {
        cg::BitmapContext ctx(w, h, 1, true);
        ctx.drawImageUpright(cg::Rect(0, 0, w, h), picture->cgImage());
        static const ui::Font measure = ui::Font::named("Arial", 17).value_or(ui::Font::systemFont(17));
        const cg::Size size = ui::sizeWithFont(text, measure);
        ctx.setFillColor(color);
        ctx.drawText(text, cg::Point{(w - size.width) / 2 + dx, h - size.height - below}, font.cgFont());
        return ctx.makeImage();
    }), 1);
}

}  // namespace thumb_text
