#include "platform/graphics/PangoText.h"

#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/sys/LeakSuppressions.h"
#include "platform/sys/Sanitizers.h"
#include "platform/sys/Utf8.h"

namespace cg {

namespace {

std::string& fontFilePath() {
    static std::string path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    return path;
}

// Synthesised bold (the pinned font has one weight) and no hinting, so that widths depend on the
// font file alone.
constexpr const char* kFontConfigRules = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
  </match>
  <match target="font">
    <test target="pattern" name="weight" compare="more"><const>medium</const></test>
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>
)";

// The text, then the font's size and weight as raw bytes (no number formatting on the hot path).
std::string cacheKey(std::string_view text, const Font& font) {
    std::string key;
    key.reserve(text.size() + sizeof(double) + 2);
    key.append(text);
    key.push_back(font.bold ? '\x02' : '\x01');
    key.append(reinterpret_cast<const char*>(&font.size), sizeof(double));
    return key;
}

// Pango warns on standard error for every text that is not UTF-8 (a zero byte included) and
// draws it as boxes anyway. A damaged text (a cut answer, a bad file) is measured and drawn with
// U+FFFD for each bad byte and without its zero bytes instead, silently.
struct ValidText {
    explicit ValidText(std::string_view text) : view(text) {
        if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return;
        owned.reserve(text.size() + 8);
        for (size_t i = 0; i < text.size();) {
            bool valid = true;
            const char32_t cp = sys::utf8::decodeOne(text, i, &valid);
            if (cp != 0) sys::utf8::append(owned, valid ? cp : U'\uFFFD');
        }
        view = owned;
    }
    std::string owned;
    std::string_view view;
};

// FreeType maps a font file whole and reads its glyphs through the mapping, and the kernel maps in
// the neighbours of every page a read faults in: the few hundred glyphs of a screen, spread over
// the pinned font's five megabytes, kept most of the file resident. The pinned faces read through
// a stream instead, so only the bytes of the glyphs loaded pass, through FreeType's own short-lived
// buffers. The faces live as long as the process, as fontconfig's patterns that name them do.
class StreamedFaces {
public:
    // Gives every face of `file` in the configuration's application fonts a face of its own that
    // reads the file through a stream; cairo draws with the face a pattern names. A face that
    // cannot be opened keeps the file's own mapping.
    static void attach(FcConfig* config, const std::string& file) {
        static StreamedFaces faces;
        FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
        if (!set || !faces.library_) return;
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* pattern = set->fonts[i];
            FcChar8* named = nullptr;
            int index = 0;
            if (FcPatternGetString(pattern, FC_FILE, 0, &named) != FcResultMatch || file != reinterpret_cast<char*>(named))
                continue;
            FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
            if (FT_Face face = faces.open(file, index)) FcPatternAddFTFace(pattern, FC_FT_FACE, face);
        }
    }

private:
    StreamedFaces() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }

    FT_Face open(const std::string& file, int index) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) {
            if (fd >= 0) ::close(fd);
            return nullptr;
        }
        // A face moves its stream's position as it reads, so each face has a stream of its own.
        auto* source = new File{fd, 0, {}};
        auto* stream = new FT_StreamRec{};
        stream->size = static_cast<unsigned long>(st.st_size);
        stream->descriptor.pointer = source;
        stream->read = read;
        stream->close = close;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = stream;
        FT_Face face = nullptr;
        // FreeType closes the stream itself when the face cannot be opened.
        if (FT_Open_Face(library_, &args, index, &face) != 0) return nullptr;
        return face;
    }

    // FreeType reads a glyph's metrics and outline in pieces of a few bytes each, moving between
    // a few tables: they are served from the last blocks read, one system call a block rather than
    // a piece.
    struct File {
        static constexpr unsigned long kBlock = 4096, kLargest = 1024;
        struct Block {
            unsigned long start = 0, length = 0, used = 0;
            unsigned char bytes[kBlock];
        };
        int fd;
        unsigned long clock = 0;
        Block blocks[4];

        unsigned long readAt(unsigned long offset, unsigned char* into, unsigned long count) const {
            unsigned long done = 0;
            while (done < count) {
                const ssize_t got = pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                done += static_cast<unsigned long>(got);
            }
            return done;
        }

        unsigned long read(unsigned long offset, unsigned char* into, unsigned long count) {
            if (count > kLargest) return readAt(offset, into, count);
            Block* found = nullptr;
            for (Block& b : blocks)
                if (b.length > 0 && offset >= b.start && offset + count <= b.start + b.length) found = &b;
            if (!found) {
                found = &blocks[0];
                for (Block& b : blocks)
                    if (b.used < found->used) found = &b;
                // A block begins a little before the piece, so that it holds any piece up to kLargest.
                found->start = offset - offset % 512;
                found->length = readAt(found->start, found->bytes, kBlock);
                if (offset >= found->start + found->length) return 0;
            }
            found->used = ++clock;
            const unsigned long available = std::min(count, found->start + found->length - offset);
            std::memcpy(into, found->bytes + (offset - found->start), available);
            return available;
        }
    };

    // FreeType's contract: a count of 0 is a seek, answering 0 when the place is inside the file;
    // otherwise the number of bytes read.
    static unsigned long read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
        if (count == 0) return offset <= stream->size ? 0 : 1;
        return static_cast<File*>(stream->descriptor.pointer)->read(offset, buffer, count);
    }

    static void close(FT_Stream stream) {
        auto* file = static_cast<File*>(stream->descriptor.pointer);
        ::close(file->fd);
        delete file;
        delete stream;
    }

    FT_Library library_ = nullptr;
};

// What was measured or shaped for the texts of late, in two generations: the one being filled and
// the one before it. A text found in the older moves to the newer, so the lines a screen keeps
// drawing stay, while texts no longer shown (prices a refresh replaced, the lists of an account
// logged out) go once two generations of newer texts have come. A screen's texts fit well within
// a generation, so redrawing it shapes nothing again.
template <class Value>
class RecentTexts {
public:
    explicit RecentTexts(size_t generation) : generation_(generation) {}

    Value* find(const std::string& key) {
        if (auto it = newer_.find(key); it != newer_.end()) return &it->second;
        auto node = older_.extract(key);
        if (node.empty()) return nullptr;
        turnIfFull();
        return &newer_.insert(std::move(node)).position->second;
    }

    Value& add(std::string key, Value value) {
        turnIfFull();
        return newer_.insert_or_assign(std::move(key), std::move(value)).first->second;
    }

    size_t size() const { return newer_.size() + older_.size(); }

private:
    void turnIfFull() {
        if (newer_.size() < generation_) return;
        older_.swap(newer_);
        newer_.clear();
    }

    size_t generation_;
    std::unordered_map<std::string, Value> newer_, older_;
};

class Engine {
public:
    static Engine& get() {
        static Engine engine;
        return engine;
    }

    PangoFontDescription* description(const Font& font) {
        const auto key = std::pair{font.size, font.bold};
        auto it = descriptions_.find(key);
        if (it != descriptions_.end()) return it->second;
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, "WenQuanYi Micro Hei");
        pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
        pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        descriptions_.emplace(key, d);
        return d;
    }

    PangoLayout* layout(std::string_view text, const Font& font) {
        pango_layout_set_font_description(scratch_, description(font));
        const ValidText valid(text);
        pango_layout_set_text(scratch_, valid.view.data(), static_cast<int>(valid.view.size()));
        return scratch_;
    }

    double advance(std::string_view text, const Font& font) {
        std::string key = cacheKey(text, font);
        if (const double* kept = advances_.find(key)) return *kept;
        const ValidText valid(text);
        const double w = static_cast<double>(singleLine(valid.view) ? shapedWidth(valid.view, font)
                                                                    : layoutWidth(valid.view, font)) / PANGO_SCALE;
        return advances_.add(std::move(key), w);
    }

    // Measuring is most of what building a screen costs. Asking a layout for its extents, or
    // even for its lines, has pango load every glyph's outline through cairo to find the heights
    // of lines; a width needs only the shaped advances. A text of one line without tabs is
    // itemized and shaped as a layout would, and its advances summed; the rest goes through a
    // layout, taking its widest line. Both give the width of the layout's logical extents.
    static bool singleLine(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\t' || c == '\n' || c == '\r') return false;
            // U+2028 and U+2029, the line and paragraph separators.
            if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
                return false;
        }
        return true;
    }

    int shapedWidth(std::string_view text, const Font& font) {
        if (text.empty()) return 0;
        const int length = static_cast<int>(text.size());
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_font_desc_new(description(font)));
        // The direction a layout takes for the paragraph: that of its first strong character.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        PangoDirection direction = pango_find_base_dir(text.data(), length);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (direction == PANGO_DIRECTION_NEUTRAL) direction = pango_context_get_base_dir(context_);
        GList* items = pango_itemize_with_base_dir(context_, direction, text.data(), 0, length, attrs, nullptr);
        int width = 0;
        for (GList* i = items; i; i = i->next) {
            auto* item = static_cast<PangoItem*>(i->data);
            pango_shape_with_flags(text.data() + item->offset, item->length, text.data(), length, &item->analysis,
                                   glyphs_, PANGO_SHAPE_NONE);
            width += pango_glyph_string_get_width(glyphs_);
            pango_item_free(item);
        }
        g_list_free(items);
        pango_attr_list_unref(attrs);
        return width;
    }

    int layoutWidth(std::string_view text, const Font& font) {
        PangoRectangle logical;
        pango_layout_get_extents(layout(text, font), nullptr, &logical);
        return logical.width;
    }

    detail::PangoLineMetrics lineMetrics(const Font& font) {
        const auto key = std::pair{font.size, font.bold};
        auto it = lineMetrics_.find(key);
        if (it != lineMetrics_.end()) return it->second;
        PangoLayout* l = layout("Ag中", font);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        const detail::PangoLineMetrics m{static_cast<double>(logical.height) / PANGO_SCALE,
                                 static_cast<double>(pango_layout_get_baseline(l)) / PANGO_SCALE};
        lineMetrics_.emplace(key, m);
        return m;
    }

    detail::PangoKeptTexts kept() const { return {advances_.size(), shaped_.size(), linesShaped_}; }

    void show(cairo_t* cr, std::string_view text, const Font& font, double x, double baseline) {
        // Shaping is the costly part of drawing a line: keep shaped lines for the next redraw.
        std::string key = cacheKey(text, font);
        Shaped* shaped = shaped_.find(key);
        if (!shaped) {
            LayoutRef l(pango_layout_new(context_));
            pango_layout_set_font_description(l.get(), description(font));
            const ValidText valid(text);
            pango_layout_set_text(l.get(), valid.view.data(), static_cast<int>(valid.view.size()));
            const double ascent = static_cast<double>(pango_layout_get_baseline(l.get())) / PANGO_SCALE;
            shaped = &shaped_.add(std::move(key), Shaped{std::move(l), ascent});
            ++linesShaped_;
        }
        if (!showVisibleGlyphs(cr, shaped->layout.get(), x, baseline)) {
            cairo_move_to(cr, x, baseline - shaped->ascent);
            pango_cairo_show_layout(cr, shaped->layout.get());
        }
        cairo_new_path(cr);
    }

private:
    // A line far wider than the part being painted (the news ticker's running text inside its
    // strip) draws only the glyphs that reach into it, at the places the whole line puts them.
    // False when the line is not such a case and is to be drawn whole.
    static bool showVisibleGlyphs(cairo_t* cr, PangoLayout* layout, double x, double baseline) {
        double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
        cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
        if (pango_layout_get_line_count(layout) != 1) return false;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        const double width = static_cast<double>(logical.width) / PANGO_SCALE;
        if (width <= 2 * (clipRight - clipLeft)) return false;
        // A glyph's ink may reach a little past its advance on either side.
        const double slack = static_cast<double>(logical.height) / PANGO_SCALE;
        double runX = x + static_cast<double>(logical.x) / PANGO_SCALE;
        for (GSList* r = line->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            PangoGlyphString* glyphs = run->glyphs;
            int first = -1, last = -1;
            double firstX = 0, at = runX;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                const double advance = static_cast<double>(glyphs->glyphs[i].geometry.width) / PANGO_SCALE;
                if (at + advance + slack >= clipLeft && at - slack <= clipRight) {
                    if (first < 0) {
                        first = i;
                        firstX = at;
                    }
                    last = i;
                }
                at += advance;
            }
            if (first >= 0) {
                PangoGlyphString* part = pango_glyph_string_new();
                pango_glyph_string_set_size(part, last - first + 1);
                std::copy(glyphs->glyphs + first, glyphs->glyphs + last + 1, part->glyphs);
                std::copy(glyphs->log_clusters + first, glyphs->log_clusters + last + 1, part->log_clusters);
                cairo_move_to(cr, firstX, baseline);
                pango_cairo_show_glyph_string(cr, run->item->analysis.font, part);
                pango_glyph_string_free(part);
            }
            runX = at;
        }
        return true;
    }

    Engine() {
        fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        FcConfig* config = FcConfigCreate();
        const std::string& file = fontFilePath();
        if (access(file.c_str(), R_OK) != 0 ||
            !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            // Without the pinned file text still shows, through the machine's own fonts, but widths
            // then depend on the machine.
            std::fprintf(stderr, "cg: font file %s missing; using the system fonts\n", file.c_str());
            FcConfigDestroy(config);
            config = nullptr;
        } else {
            FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfigRules), FcTrue);
            StreamedFaces::attach(config, file);
        }
        if (config && PANGO_IS_FC_FONT_MAP(fontMap_)) {
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
            FcConfigDestroy(config);   // the font map holds its own reference
        }
        context_ = pango_font_map_create_context(fontMap_);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context_, 72);
        pango_context_set_round_glyph_positions(context_, FALSE);
        scratch_ = pango_layout_new(context_);
        glyphs_ = pango_glyph_string_new();
    }

    struct Unref {
        void operator()(PangoLayout* l) const { g_object_unref(l); }
    };
    using LayoutRef = std::unique_ptr<PangoLayout, Unref>;
    struct Shaped {
        LayoutRef layout;
        double ascent;
    };

    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    PangoLayout* scratch_ = nullptr;
    PangoGlyphString* glyphs_ = nullptr;
    std::map<std::pair<double, bool>, PangoFontDescription*> descriptions_;
    std::map<std::pair<double, bool>, detail::PangoLineMetrics> lineMetrics_;
    // A shaped line holds about a kilobyte, a width a tenth of that.
    RecentTexts<double> advances_{2048};
    RecentTexts<Shaped> shaped_{512};
    size_t linesShaped_ = 0;
};

}  // namespace

void setFontFile(std::string path) { fontFilePath() = std::move(path); }
const std::string& fontFile() { return fontFilePath(); }

double PangoMetrics::advance(std::string_view utf8, const Font& font) const {
    return detail::pangoAdvance(utf8, font);
}
double PangoMetrics::lineHeight(const Font& font) const { return detail::pangoLineMetrics(font).height; }
double PangoMetrics::ascent(const Font& font) const { return detail::pangoLineMetrics(font).ascent; }

namespace detail {

double pangoAdvance(std::string_view utf8, const Font& font) { return Engine::get().advance(utf8, font); }
PangoLineMetrics pangoLineMetrics(const Font& font) { return Engine::get().lineMetrics(font); }
void pangoShowLine(cairo_t* cr, std::string_view utf8, const Font& font, double x, double baseline) {
    Engine::get().show(cr, utf8, font, x, baseline);
}
PangoKeptTexts pangoKeptTexts() { return Engine::get().kept(); }

}  // namespace detail
}  // namespace cg

#if defined(QOR_ADDRESS_SANITIZER)
// Fontconfig, the text engine and the window's toolkit keep their caches for the life of the
// process (the list says which).
extern "C" const char* __lsan_default_suppressions() { return sys::kLeakSuppressions; }
#endif
