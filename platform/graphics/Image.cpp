#include "platform/graphics/Image.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/TempFile.h"

namespace cg {

Image::Image(int width, int height, std::vector<uint32_t> pixels, std::string name) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) return;
    data_ = std::make_shared<const Data>(Data{width, height, std::move(pixels), std::move(name)});
}

const std::string& Image::emptyName() {
    static const std::string empty;
    return empty;
}

uint32_t Image::pixel(int x, int y) const {
    if (!data_ || x < 0 || y < 0 || x >= data_->width || y >= data_->height) return 0;
    return data_->pixels[static_cast<size_t>(y) * data_->width + x];
}

std::optional<Image> Image::loadPNG(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    // Whatever the file's format, hand out ARGB32.
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(argb);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    const unsigned char* src = cairo_image_surface_get_data(argb);
    const int stride = cairo_image_surface_get_stride(argb);
    for (int y = 0; y < h; ++y) std::memcpy(&px[static_cast<size_t>(y) * w], src + y * stride, w * 4);
    cairo_surface_destroy(argb);
    cairo_surface_destroy(s);
    if (w == 0 || h == 0) return std::nullopt;
    const size_t slash = path.find_last_of('/');
    return Image(w, h, std::move(px), slash == std::string::npos ? path : path.substr(slash + 1));
}

bool Image::savePNG(const std::string& path) const {
    if (isEmpty()) return false;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width());
    std::vector<unsigned char> buf(static_cast<size_t>(stride) * height());
    for (int y = 0; y < height(); ++y)
        std::memcpy(buf.data() + y * stride, pixels() + static_cast<size_t>(y) * width(), width() * 4);
    cairo_surface_t* s = cairo_image_surface_create_for_data(buf.data(), CAIRO_FORMAT_ARGB32, width(),
                                                             height(), stride);
    // A temporary beside the target, then rename: a reader never sees half a file.
    std::string tmp;
    const int fd = sys::openTemporaryBeside(path, tmp);
    bool ok = fd >= 0;
    if (ok) {
        close(fd);
        ok = cairo_surface_write_to_png(s, tmp.c_str()) == CAIRO_STATUS_SUCCESS &&
             std::rename(tmp.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(tmp.c_str());
    }
    cairo_surface_destroy(s);
    return ok;
}

double Image::differenceTo(const Image& other, int tol) const {
    if (width() != other.width() || height() != other.height()) return 1;
    if (isEmpty()) return 0;
    size_t differing = 0;
    const size_t n = static_cast<size_t>(width()) * height();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = pixels()[i], q = other.pixels()[i];
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff)) > tol) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(n);
}

}  // namespace cg
