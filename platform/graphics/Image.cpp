/*
 * Holds pictures as shared ARGB32 pixels and produces those of lazy pictures on first use. openPNG
 * reads just the header and drawnOnFirstUse just stores a function; both fix the size at once and
 * leave the pixels to Data::decoded, which makes them once per Data. For a file it tries
 * decoded::read, then decodePNG followed by decoded::write. A result of another size is replaced
 * by transparent pixels, so the size promised at creation holds. loadPNG decodes straight away and
 * does not use the kept entries.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/DecodedPictures.h"
#include "platform/sys/TempFile.h"

namespace cg {

namespace {

// The PNG at `path` as ARGB32 pixels with its size; nullopt when missing or undecodable.
struct Decoded {
    int width = 0, height = 0;
    // Rows follow each other without padding, alpha in the top byte and colours premultiplied, as
    // cairo keeps ARGB32.
    std::vector<uint32_t> pixels;
};

std::optional<Decoded> decodePNG(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // cairo reports a missing or broken file through an error surface, not a null pointer, so the
    // status is what to test, and that surface is destroyed too.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    cairo_surface_flush(s);
    Decoded d{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), {}};
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (d.width > 0 && d.height > 0 && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
        // cairo decodes a PNG with alpha to ARGB32 and one without to RGB24 (whose top byte is
        // unused): copy the rows as they are, opaque where the file had no alpha.
        const unsigned char* src = cairo_image_surface_get_data(s);
        // Bytes from one row to the next, which may be more than width * 4; stepping by it drops
        // the padding from the packed copy.
        const int stride = cairo_image_surface_get_stride(s);
        d.pixels.reserve(static_cast<size_t>(d.width) * d.height);
        for (int y = 0; y < d.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
            if (format == CAIRO_FORMAT_ARGB32) {
                d.pixels.insert(d.pixels.end(), row, row + d.width);
            } else {
                // Fills the unused top byte: 0x00112233 becomes 0xff112233.
                for (int x = 0; x < d.width; ++x) d.pixels.push_back(row[x] | 0xff000000u);
            }
        }
    } else if (d.width > 0 && d.height > 0) {
        // Any other format is painted into ARGB32.
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d.width, d.height);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Drawing may still be pending in cairo; the flush completes it before the memory is read
        // directly.
        cairo_surface_flush(argb);
        const unsigned char* src = cairo_image_surface_get_data(argb);
        const int stride = cairo_image_surface_get_stride(argb);
        d.pixels.reserve(static_cast<size_t>(d.width) * d.height);
        for (int y = 0; y < d.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
            d.pixels.insert(d.pixels.end(), row, row + d.width);
        }
        cairo_surface_destroy(argb);
    }
    cairo_surface_destroy(s);
    // Also catches a surface without width or height, for which neither branch ran.
    if (d.pixels.empty()) return std::nullopt;
    return d;
}

// "/a/b.png" gives "b.png", and a path without a slash comes back whole.
std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Built by shifts, so the machine's byte order does not matter: 00 00 01 2c is 300. Each byte is
// widened first, as shifting a promoted int by 24 could reach its sign bit.
uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

// A size that is not positive or does not match the pixel count leaves data_ null, which makes an
// empty image; there is no other sign of the failure.
Image::Image(int width, int height, std::vector<uint32_t> pixels, std::string name) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) return;
    data_ = std::make_shared<const Data>(width, height, std::move(pixels), std::move(name));
}

// An empty result means refusal, and image then keeps its data. Lazy pictures are refused as well,
// since their pixels may not have been made yet.
std::vector<uint32_t> Image::reclaimPixels(Image&& image) {
    // Only a sole holder may take the buffer: every copy of an image promises unchanging pixels.
    if (!image.data_ || image.data_.use_count() != 1 || !image.data_->source.empty() || image.data_->draw) return {};
    // Moving the pointer out empties image, while the local one keeps the Data alive during
    // takePixels.
    const std::shared_ptr<const Data> data = std::move(image.data_);
    return data->takePixels();
}

// Pictures built with their pixels return at once. For the others, a caller on another thread
// waits in call_once until the first has filled pixels, so the reference returned is to a finished
// buffer.
const std::vector<uint32_t>& Image::Data::decoded() const {
    if (source.empty() && !draw) return pixels;
    // draw must not ask for this same picture's pixels, as it would wait on itself. If it throws,
    // the flag stays unset and the next call tries again.
    std::call_once(once, [this] {
        if (draw) {
            const Image made = draw();
            if (made.width() == width && made.height() == height) {
                pixels.assign(made.pixels(), made.pixels() + static_cast<size_t>(width) * height);
            } else {
                std::fprintf(stderr, "cg: the drawing of %s came out %dx%d, not %dx%d; it draws as transparent\n",
                             name.empty() ? "a picture" : name.c_str(), made.width(), made.height(), width, height);
                // This counts as done, so the drawing is not tried again and the message appears
                // once.
                pixels.assign(static_cast<size_t>(width) * height, 0);
            }
            return;
        }
        // Kept from an earlier run when the folder holds this PNG's pixels as it is now.
        if (std::optional<std::vector<uint32_t>> kept = decoded::read(source, width, height)) {
            pixels = std::move(*kept);
            return;
        }
        std::optional<Decoded> d = decodePNG(source);
        // The file may have changed since openPNG read its header, so the size is checked again.
        // Only pixels that pass go into the folder.
        if (d && d->width == width && d->height == height) {
            pixels = std::move(d->pixels);
            // The result is ignored because a failed write costs no more than another decode in a
            // later run.
            decoded::write(source, width, height, pixels);
        } else {
            std::fprintf(stderr, "cg: cannot decode %s; it draws as transparent\n", source.c_str());
            pixels.assign(static_cast<size_t>(width) * height, 0);
        }
    });
    return pixels;
}

// Callers get a reference, so the string has to outlive the call; a static one does.
const std::string& Image::emptyName() {
    static const std::string empty;
    return empty;
}

// Outside the picture the answer is 0, fully transparent, and a lazy picture is not decoded for
// it. Inside, the first call may decode the whole picture.
uint32_t Image::pixel(int x, int y) const {
    if (!data_ || x < 0 || y < 0 || x >= data_->width || y >= data_->height) return 0;
    return data_->decoded()[static_cast<size_t>(y) * data_->width + x];
}

std::optional<Image> Image::loadPNG(const std::string& path) {
    std::optional<Decoded> d = decodePNG(path);
    if (!d) return std::nullopt;
    return Image(d->width, d->height, std::move(d->pixels), fileName(path));
}

// Success says only that the header is sound: damage further on shows up in decoded, as a
// transparent picture.
std::optional<Image> Image::openPNG(const std::string& path) {
    // The signature and the header chunk, which PNG puts first: its width and height.
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Covers the 8-byte signature, the chunk's length and type (4 bytes each), then width at 16
    // and height at 20.
    unsigned char head[24];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const uint32_t w = bigEndian32(head + 16), h = bigEndian32(head + 20);
    // PNG allows 2^31-1 a side; cairo's surfaces stop at 32767.
    if (w == 0 || h == 0 || w > 32767 || h > 32767 || int64_t{w} * h > kMaxPixels) return std::nullopt;
    Image image;
    // Data is made directly because the public constructor would reject an empty pixel vector for
    // this size.
    image.data_ = std::make_shared<const Data>(static_cast<int>(w), static_cast<int>(h), std::vector<uint32_t>{},
                                               fileName(path), path);
    return image;
}

// draw runs when the pixels are first wanted, so whatever it refers to must still exist then. It
// has to return exactly width x height, or the picture is transparent.
Image Image::drawnOnFirstUse(int width, int height, std::function<Image()> draw, std::string name) {
    Image image;
    if (width <= 0 || height <= 0 || !draw || int64_t{width} * height > kMaxPixels) return image;
    // Not const yet, so that draw can be set; image then holds it as const.
    auto data = std::make_shared<Data>(width, height, std::vector<uint32_t>{}, std::move(name));
    data->draw = std::move(draw);
    image.data_ = std::move(data);
    return image;
}

bool Image::savePNG(const std::string& path) const {
    if (isEmpty()) return false;
    // cairo chooses the row length it accepts, so the rows are copied one by one into a buffer of
    // that layout. The surface uses buf without copying it and is destroyed before buf goes.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width());
    std::vector<unsigned char> buf(static_cast<size_t>(stride) * height());
    for (int y = 0; y < height(); ++y)
        std::memcpy(buf.data() + y * stride, pixels() + static_cast<size_t>(y) * width(), width() * 4);
    cairo_surface_t* s = cairo_image_surface_create_for_data(buf.data(), CAIRO_FORMAT_ARGB32, width(),
                                                             height(), stride);
    // A temporary beside the target, then rename: a reader never sees half a file.
    std::string tmp;
    // In the target's own folder, since rename cannot move a file between file systems.
    const int fd = sys::openTemporaryBeside(path, tmp);
    bool ok = fd >= 0;
    if (ok) {
        close(fd);
        // The rename comes only after a complete write, so a failure leaves the old target as it
        // was and just the temporary is removed.
        ok = cairo_surface_write_to_png(s, tmp.c_str()) == CAIRO_STATUS_SUCCESS &&
             std::rename(tmp.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(tmp.c_str());
    }
    cairo_surface_destroy(s);
    return ok;
}

// Gives the share of differing pixels from 0 to 1: 5 of 100 give 0.05. Pictures of different sizes
// count as wholly different.
double Image::differenceTo(const Image& other, int tol) const {
    if (width() != other.width() || height() != other.height()) return 1;
    if (isEmpty()) return 0;
    size_t differing = 0;
    const size_t n = static_cast<size_t>(width()) * height();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = pixels()[i], q = other.pixels()[i];
        for (int shift = 0; shift < 32; shift += 8) {
            // A difference equal to tol still passes: with tol 2, 0x10 matches 0x12 but not 0x13.
            // The break counts a pixel once, however many of its channels differ.
            if (std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff)) > tol) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(n);
}

}  // namespace cg
