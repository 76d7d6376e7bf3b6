#include "platform/uikit/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "platform/graphics/Context.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ContentRaster.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {

cg::Path roundedRect(const cg::Rect& r, double radius) {
    cg::Path p;
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        p.addRect(r);
        return p;
    }
    const double pi = std::numbers::pi;
    p.moveTo({r.minX() + radius, r.minY()});
    p.addArc({r.maxX() - radius, r.minY() + radius}, radius, -pi / 2, 0, false);
    p.addArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, pi / 2, false);
    p.addArc({r.minX() + radius, r.maxY() - radius}, radius, pi / 2, pi, false);
    p.addArc({r.minX() + radius, r.minY() + radius}, radius, pi, 3 * pi / 2, false);
    p.closeSubpath();
    return p;
}

bool gSnapshotting = false;

// `cull` (device space) is the part being repainted; null paints everything.
void renderSubtree(const View& v, cg::Context& ctx, bool asRoot, const cg::Rect* cull = nullptr) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    const cg::Rect b = v.bounds();
    // The step from the superview's space to the view's own (the transform about the centre).
    cg::AffineTransform step = cg::AffineTransform::makeTranslation(-b.x(), -b.y());
    if (!asRoot) {
        const cg::Point c = v.center();
        step = cg::AffineTransform::makeTranslation(-b.x() - b.width() / 2, -b.y() - b.height() / 2);
        if (!v.transform().isIdentity()) step = step.concat(v.transform());
        step = step.concat(cg::AffineTransform::makeTranslation(c.x, c.y));
    }
    const cg::AffineTransform own = step.concat(ctx.getCTM());
    const Layer& layer = v.layer();
    const bool clips = v.clipsToBounds() || layer.masksToBounds();
    // A view outside the part being painted paints nothing of its own (background, content,
    // border); only its unclipped subviews may still reach into the part. In a long list or a
    // partial repaint most views are skipped here, before any drawing state is touched.
    const cg::Rect box = cull ? own.apply(b) : cg::Rect();
    const bool outside = cull && !box.intersects(*cull);
    if (outside && (clips || v.subviews().empty())) return;
    ctx.saveGState();
    ctx.concatCTM(step);
    ctx.setAlpha(ctx.alpha() * v.alpha());
    if (!outside && v.backgroundColor().alpha() > 0) {
        ctx.setFillColor(v.backgroundColor().cgColor());
        ctx.beginPath();
        ctx.addPath(roundedRect(b, layer.cornerRadius()));
        ctx.fillPath();
    }
    if (clips) {
        ctx.beginPath();
        ctx.addPath(roundedRect(b, layer.cornerRadius()));
        ctx.clip();
    }
    if (!outside) {
        // A view without area paints nothing of its own (a zero-size button shows no title), as
        // on the device; its subviews still paint.
        ContentRaster* raster = layer.raster();
        if (!(raster && b.width() > 0 && b.height() > 0 && raster->paint(v, ctx))) {
            if (b.width() > 0 && b.height() > 0) v.renderContent(ctx);
            if (const cg::Recording* rec = v.recording()) rec->replay(ctx);
        }
    }
    // Subviews of a clipping view show only inside it: a long list's rows scrolled out of its
    // scroller are skipped rather than drawn under the clip.
    cg::Rect inner;
    const cg::Rect* childCull = cull;
    if (clips && cull) {
        inner = box.intersection(*cull);
        childCull = &inner;
    }
    for (const ViewRef& child : v.subviews()) renderSubtree(*child, ctx, false, childCull);
    if (!outside && layer.borderWidth() > 0) {
        ctx.setStrokeColor(layer.borderColor().cgColor());
        ctx.setLineWidth(layer.borderWidth());
        ctx.beginPath();
        ctx.addPath(roundedRect(b.insetBy(layer.borderWidth() / 2, layer.borderWidth() / 2), layer.cornerRadius()));
        ctx.strokePath();
    }
    ctx.restoreGState();
}

}  // namespace

void renderView(const View& view, cg::Context& ctx) { renderSubtree(view, ctx, false); }

namespace {
void paintFrame(View& view, cg::Context& ctx, const cg::Rect* dirty) {
    Application& app = Application::shared();
    app.updateViews();
    // A whole frame is culled to the view's own area: nothing outside it reaches the picture.
    const cg::Rect b = view.bounds();
    cg::Rect cull = ctx.getCTM().apply(cg::Rect(0, 0, b.width(), b.height()));
    if (dirty) {
        ctx.saveGState();
        ctx.clipToRect(*dirty);
        cull = ctx.getCTM().apply(*dirty);
    }
    renderSubtree(view, ctx, true, &cull);
    if (dynamic_cast<Window*>(&view)) {
        // The visible alert over a dimmed screen.
        if (std::shared_ptr<AlertView> alert = app.topAlert()) {
            ctx.saveGState();
            ctx.setFillColor({0, 0, 0, 0.4});
            ctx.fillRect(view.bounds());
            renderSubtree(*alert, ctx, false);
            ctx.restoreGState();
        }
    }
    if (dirty) ctx.restoreGState();
}
}  // namespace

bool isSnapshotting() { return gSnapshotting; }

namespace {
std::unordered_map<const View*, uint64_t>& serials() {
    static std::unordered_map<const View*, uint64_t> map;
    return map;
}
}  // namespace

uint64_t displaySerial(const View& view) {
    auto it = serials().find(&view);
    return it == serials().end() ? 0 : it->second;
}

void detail::noteDisplayed(const View& view) {
    static uint64_t next = 0;
    serials()[&view] = ++next;
}

void detail::forgetDisplayed(const View& view) { serials().erase(&view); }

void renderFrame(View& view, cg::Context& ctx) { paintFrame(view, ctx, nullptr); }

void renderFrame(View& view, cg::Context& ctx, const cg::Rect& dirty) { paintFrame(view, ctx, &dirty); }

cg::Image renderImage(View& view, double scale) {
    const cg::Rect b = view.bounds();
    cg::BitmapContext ctx(static_cast<int>(std::ceil(b.width())), static_cast<int>(std::ceil(b.height())), scale, true);
    gSnapshotting = true;
    renderFrame(view, ctx);
    gSnapshotting = false;
    return ctx.makeImage(view.className());
}

bool renderToPNG(View& view, const std::string& path, double scale) { return renderImage(view, scale).savePNG(path); }

}  // namespace ui
