// Writing XML documents back to text in one of the supported encodings.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/FormatsRuntime.h"
#include "formats/XMLCore.h"

namespace {

// Gives the encoding name for the XML declaration; a code page not listed here yields an empty
// string.
const char* EncodingName(int cp) {
    switch (cp) {
        case 936: return "GB2312";
        case 950: return "BIG5";
        case 1200: return "UTF-16";
        case 1201: return "unicode";
        case 65000: return "UTF-7";
        case 65001: return "UTF-8";
        default: return "";
    }
}

// Places a line at the position: bytes go out only where they fit, the position always advances
// by the line's whole length so that a counting pass gives the size needed.
void Emit(const std::string& line, char* out, int size, int& pos) {
    if (out && pos < size) {
        // With size 10 and pos 8, a line of 5 bytes has 2 copied and still moves pos to 13.
        int n = std::min<int>(int(line.size()), size - pos);
        std::memcpy(out + pos, line.data(), size_t(n));
    }
    pos += int(line.size());
}

}  // namespace

// Appends the subtree of top at pos, one line per step; a null out makes it a counting pass. The
// explicit stack keeps deep nesting off the call stack.
void CXMLCore::WriteNode(XMLNODE* top, char* out, int size, int& pos, int depth) {
    if (!top) return;
    // Iterative walk: an entry is either a node to open or the closing line of an element.
    struct Step {
        XMLNODE* node;
        int depth;
        bool close;
    };
    std::vector<Step> stack{{top, depth, false}};
    std::string line;
    while (!stack.empty()) {
        Step step = stack.back();
        stack.pop_back();
        XMLNODE* n = step.node;
        // Indentation is one tab per level and stops growing at 259 tabs.
        line.assign(size_t(std::min(step.depth, 259)), '\t');
        const char* name = GetNodeName(n);
        if (step.close) {
            line += "</";
            fmtrt::XmlEncodeAppend(line, name);
            line += ">\r\n";
            Emit(line, out, size, pos);
            continue;
        }
        auto attributes = [&] {
            for (XMLATTRIB* a = n->attributes; a; a = a->next) {
                line += ' ';
                fmtrt::XmlEncodeAppend(line, GetAttribName(a));
                line += "=\"";
                fmtrt::XmlEncodeAppend(line, GetAttribValue(a));
                line += '"';
            }
        };
        switch (n->type) {
            case XMLNODE_PI:
                line += "<?";
                fmtrt::XmlEncodeAppend(line, name);
                attributes();
                line += "?>\r\n";
                break;
            case XMLNODE_EMPTY:
                line += '<';
                fmtrt::XmlEncodeAppend(line, name);
                attributes();
                line += "/>\r\n";
                break;
            case XMLNODE_ELEMENT: {
                line += '<';
                fmtrt::XmlEncodeAppend(line, name);
                attributes();
                XMLNODE* c = n->child;
                // An element that is empty or holds a single text node stays on one line, because
                // a line break or tab beside the text would become part of its content. A text of
                // x gives <a>x</a>, and an empty text gives <a/>.
                if (!c || (c->type == XMLNODE_TEXT && !c->next)) {
                    const char* text = c ? GetNodeName(c) : "";
                    if (!*text) {
                        line += "/>\r\n";
                    } else {
                        line += '>';
                        fmtrt::XmlEncodeAppend(line, text);
                        line += "</";
                        fmtrt::XmlEncodeAppend(line, name);
                        line += ">\r\n";
                    }
                    break;
                }
                line += ">\r\n";
                // The closing entry goes on the stack before the children, so it is popped only
                // after all of their subtrees are written.
                stack.push_back({n, step.depth, true});
                std::vector<XMLNODE*> children;
                for (; c; c = c->next) children.push_back(c);
                // The stack returns the last entry first, so pushing in reverse keeps document
                // order: for children A and B, B is pushed, then A, and A is written first.
                for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, step.depth + 1, false});
                break;
            }
            case XMLNODE_TEXT:
                fmtrt::XmlEncodeAppend(line, name);
                line += "\r\n";
                break;
            case XMLNODE_COMMENT:
                line += "<!--";
                // Comment and CDATA content is written as it stands, since XML does not expand
                // entities there and encoded characters would read back changed.
                line += name;
                line += "-->\r\n";
                break;
            case XMLNODE_CDATA:
                line += "<![CDATA[";
                line += name;
                line += "]]>\r\n";
                break;
            default:
                continue;  // an element still being read writes nothing
        }
        Emit(line, out, size, pos);
    }
}

int CXMLCore::Save(char* out, int size, int* outLen, int memCodePage, int fileCodePage) {
    return SaveWithDeclaration(nullptr, out, size, outLen, memCodePage, fileCodePage);
}

// Returns 1 on success and 0 on failure. On success with a buffer, outLen is the number of bytes
// written without a terminator; in a size query, or when the buffer is too small, it is the size
// to provide. A null node or the root writes the whole document with a declaration, and this
// changes the tree, because the declaration is a node in it. Another node starts the output at
// itself, adds no declaration and goes on through its following siblings.
int CXMLCore::SaveWithDeclaration(XMLNODE* node, char* out, int size, int* outLen, int memCodePage,
                                  int fileCodePage) {
    XMLNODE* root = GetRootElement();
    XMLNODE* first = node;
    if (node == root || !node) {
        XMLNODE* decl = AddNodeByPath("xml", XMLNODE_PI, XMLADD_FIRST);
        if (decl) {
            char version[32];
            std::snprintf(version, sizeof version, "%.1f", double(DocumentVersion()));
            SetAttribValueByName(decl, "version", version);
            SetAttribValueByName(decl, "encoding", EncodingName(fileCodePage));
        }
        // Fetched after the declaration was put in front, so that the output begins with it.
        first = GetFirstChildNode(nullptr);
    }
    auto writeAll = [&](char* buf, int bufSize) {
        int pos = 0;
        for (XMLNODE* n = first; n; n = n->next) WriteNode(n, buf, bufSize, pos, 0);
        return pos;
    };
    // The first pass only measures; L is the length in the memory code page, before any
    // conversion.
    const int L = writeAll(nullptr, 0);
    const bool utf8 = fileCodePage == 65000 || fileCodePage == 65001;
    const bool utf16 = fileCodePage == 1200 || fileCodePage == 1201;
    // These are estimates from L, made before converting. For L of 100 they ask for 202 bytes in
    // UTF-8, 204 in UTF-16 and 101 otherwise. The UTF-8 figure leaves room for growth, as a
    // two-byte Chinese character takes three bytes there; the UTF-16 figure allows one unit per
    // byte, a mark and a terminator.
    const int needed = utf8 ? 2 * L + 2 : utf16 ? 2 * (L + 1) + 2 : L + 1;
    if (!out || size == 0) {
        if (outLen) *outLen = needed;
        return 1;
    }

    if (!utf8 && !utf16) {
        if (L + 1 > size) {  // a short output is a failure, not a cut text
            if (outLen) *outLen = needed;
            return 0;
        }
        writeAll(out, size);
        ConvertChineseScript(out, size, memCodePage, 0);
        if (outLen) *outLen = L;
        return 1;
    }

    // WriteNode adds no terminator, so the zero fill and the extra byte supply one.
    std::string text(size_t(L) + 1, '\0');
    writeAll(text.data(), L);
    ConvertChineseScript(text.data(), int(text.size()), memCodePage, 0);
    std::u16string wide(size_t(L) + 1, u'\0');
    // UTF-16 is the intermediate form for both Unicode outputs. Each unit comes from at least one
    // input byte, so L + 1 units are enough.
    int units = fmtrt::MultiByteToWide(memCodePage, text.data(), L, wide.data(), int(wide.size()));
    if (units <= 0) return 0;
    if (utf8) {
        if (fileCodePage != 65001) return 0;  // UTF-7 is not supported by the conversion
        int n = fmtrt::WideToMultiByte(65001, wide.data(), units, nullptr, 0);
        // Two bytes beyond the text are required: 10 bytes of UTF-8 need a size of 12, which is
        // also what outLen then reports.
        if (n <= 0 || n + 1 >= size) {
            if (outLen && n > 0) *outLen = n + 2;
            return 0;
        }
        fmtrt::WideToMultiByte(65001, wide.data(), units, out, size);
        if (outLen) *outLen = n;
        return 1;
    }
    // The mark, the code units and room for a terminating unit.
    if (size <= 2 || 2 * units + 4 > size) {
        if (outLen) *outLen = 2 * units + 4;
        return 0;
    }
    const bool big = fileCodePage == 1201;
    out[0] = big ? char(0xFE) : char(0xFF);
    out[1] = big ? char(0xFF) : char(0xFE);
    // Splitting each unit by hand makes the output independent of the byte order of the machine.
    // U+4E2D is written as 2D 4E in little-endian order and as 4E 2D in big-endian order.
    for (int i = 0; i < units; ++i) {
        unsigned char lo = static_cast<unsigned char>(wide[size_t(i)] & 0xFF);
        unsigned char hi = static_cast<unsigned char>(wide[size_t(i)] >> 8);
        out[2 + 2 * i] = char(big ? hi : lo);
        out[3 + 2 * i] = char(big ? lo : hi);
    }
    // Counts the mark and the units but not the spare unit: 3 units give 8, while the check above
    // asked for 10.
    if (outLen) *outLen = 2 * units + 2;
    return 1;
}
