// Helpers shared by the XML tests: a compact dump of a document tree.
#pragma once

#include <string>

#include "formats/XMLCore.h"

// name:type{attr=value,...}(children) for elements, 'text' for texts, !comment!, [cdata], ?pi{..}
inline std::string DumpNode(CXMLCore& doc, XMLNODE* n) {
    std::string out;
    auto attrs = [&] {
        // No braces without attributes, so a bare element reads Cfg:2 and not Cfg:2{}.
        if (!doc.GetFirstAttrib(n)) return;
        out += '{';
        for (XMLATTRIB* a = doc.GetFirstAttrib(n); a; a = doc.GetNextAttrib(a)) {
            if (a != doc.GetFirstAttrib(n)) out += ',';
            out += std::string(doc.GetAttribName(a)) + "=" + doc.GetAttribValue(a);
        }
        out += '}';
    };
    switch (doc.GetNodeType(n)) {
        case XMLNODE_TEXT: return "'" + std::string(doc.GetNodeName(n)) + "'";
        case XMLNODE_COMMENT: return "!" + std::string(doc.GetNodeName(n)) + "!";
        case XMLNODE_CDATA: return "[" + std::string(doc.GetNodeName(n)) + "]";
        case XMLNODE_PI:
            // This assigns and does not append, so it must come before attrs(), which adds to the
            // same string.
            out = "?" + std::string(doc.GetNodeName(n));
            attrs();
            return out;
        default: break;
    }
    // The number tells an element saved as empty (1) from one that can hold content (2). Children
    // are listed below for either type, so ones that the writer would leave out still show.
    out = std::string(doc.GetNodeName(n)) + ":" + std::to_string(doc.GetNodeType(n));
    attrs();
    if (XMLNODE* c = doc.GetFirstChildNode(n)) {
        out += '(';
        for (; c; c = doc.GetNextSiblingNode(c)) {
            out += DumpNode(doc, c);
            if (doc.GetNextSiblingNode(c)) out += ',';
        }
        out += ')';
    }
    return out;
}

inline std::string DumpDoc(CXMLCore& doc) {
    std::string out;
    // A null parent starts at the top level, so a declaration and the root come out side by side,
    // as in "?xml{version=1.0} XMLPro:2".
    for (XMLNODE* n = doc.GetFirstChildNode(nullptr); n; n = doc.GetNextSiblingNode(n)) {
        if (!out.empty()) out += ' ';
        out += DumpNode(doc, n);
    }
    return out;
}
