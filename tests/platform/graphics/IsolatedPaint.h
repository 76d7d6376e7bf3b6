#pragma once
// The pixels a recording gives when every primitive is painted by a context of its own, onto the
// picture the earlier ones left: no cairo state can pass from one primitive to the next. A bitmap
// context painting the same primitives in one go has to give exactly these pixels.
#include "platform/graphics/Context.h"

namespace cgtest {

// `w` x `h` pixels, y down, scale 1: the device space of a flipped BitmapContext of that size.
inline cg::Image paintEachAlone(const cg::Recording& recording, int w, int h) {
    cg::Image picture = cg::BitmapContext(w, h, 1, true).makeImage();
    for (const cg::rec::Op& op : recording.ops()) {
        if (std::holds_alternative<cg::rec::Clip>(op)) continue;
        cg::BitmapContext one(w, h, 1, true);
        one.drawDeviceImage(0, 0, picture);
        one.paint(op, cg::AffineTransform());
        picture = one.makeImage();
    }
    return picture;
}

}  // namespace cgtest
