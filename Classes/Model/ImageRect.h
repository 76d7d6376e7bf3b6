#pragma once
// An object holding one rectangle, for lists that keep frames as objects.

#include "platform/graphics/Geometry.h"

class ImageRect {
public:
    explicit ImageRect(const cg::Rect& rect) : m_frame(rect) {}
    const cg::Rect& frame() const { return m_frame; }

private:
    cg::Rect m_frame;
};
