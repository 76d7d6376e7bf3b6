#include "platform/uikit/MoveCopy.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

#include "platform/graphics/Context.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ContentRaster.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {

bool shows(const View& v) { return !v.isHidden() && v.alpha() >= 0.01; }
bool clips(const View& v) { return v.clipsToBounds() || v.layer().masksToBounds(); }

class Walk {
public:
    Walk(const View& moved, const cg::Rect& area) : moved_(moved), area_(area), lo_(area.minX()), hi_(area.maxX()) {}

    bool visit(const View& v, const std::optional<cg::Rect>& clip) {
        if (!shows(v)) return true;
        const cg::Rect whole = v.convertRectToView(v.bounds(), nullptr);
        const cg::Rect shown = clip ? whole.intersection(*clip) : whole;
        const bool meets = !shown.intersection(area_).isEmpty();
        if (&v == &moved_) {
            passed_ = true;
            return meets && movesAsPixels(v);
        }
        if (meets) {
            if (!v.transform().isIdentity()) return false;
            if (!passed_) {
                if (!sameAlongRows(v, shown)) return false;
            } else if (paintsItself(v)) {
                if (!cutOut(shown)) return false;
            }
        }
        if (clips(v) && !meets) return true;   // nothing below it reaches the area either
        const std::optional<cg::Rect> inner = clips(v) ? std::optional<cg::Rect>(shown) : clip;
        for (const ViewRef& c : v.subviews())
            if (!visit(*c, inner)) return false;
        return true;
    }

    std::optional<cg::Rect> result() const {
        if (!passed_ || !(hi_ > lo_)) return std::nullopt;
        return cg::Rect(lo_, area_.minY(), hi_ - lo_, area_.height());
    }

private:
    // The moved view paints only its kept pixels, which a move by whole pixels copies exactly.
    static bool movesAsPixels(const View& v) {
        const cg::Rect b = v.bounds();
        return v.layer().raster() && v.subviews().empty() && v.transform().isIdentity() && !v.needsDisplay() &&
               v.backgroundColor().alpha() == 0 && v.layer().borderWidth() == 0 && b.width() > 0 && b.height() > 0 &&
               b.width() * b.height() <= static_cast<double>(ContentRaster::kMaxPixels);
    }

    // A view painted before the moved one: the copied part keeps to where each of its rows is
    // one colour, or to where it paints nothing, whichever is wider.
    bool sameAlongRows(const View& v, const cg::Rect& shown) {
        const Layer& l = v.layer();
        if (l.borderWidth() > 0 && l.borderColor().alpha() > 0) return false;
        // Where it paints nothing (outside its pixels), and where each row is one colour.
        const double outsideFrom = std::floor(shown.minX()), outsideTo = std::ceil(shown.maxX());
        double a = std::ceil(shown.minX()), b = std::floor(shown.maxX());
        if (v.backgroundColor().alpha() > 0 && l.cornerRadius() > 0) return false;
        if (const ContentRaster* raster = l.raster()) {
            if (v.needsDisplay() || v.recording()) return false;
            const std::optional<std::pair<int, int>> run = raster->uniformColumns();
            if (!run) return false;
            const double left = std::floor(v.convertRectToView(v.bounds(), nullptr).minX());
            a = std::max(a, left + run->first);
            b = std::min(b, left + run->second);
        } else if (paintsContent(v)) {
            return false;
        } else if (v.backgroundColor().alpha() == 0) {
            return true;   // paints nothing of its own
        }
        // The widest of: inside the run, left of the view, right of it.
        const double options[3][2] = {{std::max(lo_, a), std::min(hi_, b)},
                                      {lo_, std::min(hi_, outsideFrom)},
                                      {std::max(lo_, outsideTo), hi_}};
        const double(*best)[2] = nullptr;
        for (const auto& o : options)
            if (o[1] > o[0] && (!best || o[1] - o[0] > (*best)[1] - (*best)[0])) best = &o;
        if (!best) return false;
        lo_ = (*best)[0];
        hi_ = (*best)[1];
        return true;
    }

    // A view painted after the moved one: its columns leave the copied part, which must stay one
    // run; a view in the middle keeps the wider side.
    bool cutOut(const cg::Rect& shown) {
        const double a = std::floor(shown.minX()), b = std::ceil(shown.maxX());
        if (b <= lo_ || a >= hi_) return true;
        if (a <= lo_) lo_ = std::max(lo_, b);
        else if (b >= hi_) hi_ = std::min(hi_, a);
        else if (a - lo_ >= hi_ - b) hi_ = a;
        else lo_ = b;
        return hi_ > lo_;
    }

    const View& moved_;
    const cg::Rect area_;
    double lo_, hi_;
    bool passed_ = false;
};

}  // namespace

std::optional<cg::Rect> rowsCopyableAfterMove(const View& root, const View& moved, const cg::Rect& area) {
    if (area.isEmpty()) return std::nullopt;
    if (dynamic_cast<const Window*>(&root) && Application::shared().topAlert()) return std::nullopt;
    Walk walk(moved, area);
    if (!walk.visit(root, std::nullopt)) return std::nullopt;
    return walk.result();
}

bool paintsContent(const View& v) {
    auto painted = [](const cg::Recording* r) {
        if (r)
            for (const cg::rec::Op& op : r->ops())
                if (!std::holds_alternative<cg::rec::Clip>(op)) return true;
        return false;
    };
    if (painted(v.recording())) return true;
    if (v.bounds().isEmpty()) return false;
    std::unique_ptr<cg::Context> probe = cg::Context::makeRecording(v.bounds().size);
    probe->translateCTM(-v.bounds().x(), -v.bounds().y());
    v.renderContent(*probe);
    return painted(probe->recording());
}

bool paintsItself(const View& v) {
    const Layer& l = v.layer();
    return v.backgroundColor().alpha() > 0 || (l.borderWidth() > 0 && l.borderColor().alpha() > 0) || l.raster() ||
           paintsContent(v);
}

}  // namespace ui
