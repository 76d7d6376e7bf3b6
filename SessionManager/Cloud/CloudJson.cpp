/*
 * Reads and writes JSON members through a handle that may be empty. Reads on an empty handle or a
 * value of the wrong kind fall back to a default, and writes on an empty handle do nothing, so
 * callers can chain calls without testing each step. To build a document, start from Object or
 * Array, since a default handle takes no members.
 */
#include "SessionManager/Cloud/CloudJson.h"

namespace qor::mobile {

CloudJson CloudJson::Parse(const std::string& gbk) {
    if (gbk.empty()) return CloudJson();
    return CloudJson(JsonVariantParseBuffer(gbk.data(), int(gbk.size()), 936, 936));
}

CloudJson CloudJson::Member(const char* name) const {
    // The type test also catches an empty handle, so Member("a").Member("b") ends in an empty
    // handle when "a" is missing.
    if (Type() != JT_OBJECT) return CloudJson();
    return CloudJson(JsonVariantGetMember(value_, name, 0));
}

CloudJson CloudJson::Element(int index) const {
    if (Type() != JT_ARRAY) return CloudJson();
    return CloudJson(JsonVariantGetElement(value_, index, 0));
}

std::string CloudJson::Str(const char* name) const {
    CloudJson m = Member(name);
    return m.ok() ? m.Text() : std::string();
}

int CloudJson::Int(const char* name) const {
    CloudJson m = Member(name);
    return m.ok() ? JsonVariantAsInteger(m.get()) : 0;
}

bool CloudJson::Bool(const char* name) const {
    CloudJson m = Member(name);
    return m.ok() && JsonVariantAsBool(m.get());
}

std::string CloudJson::Text() const {
    const char* text = value_.Get() ? JsonVariantAsStr(value_, 1) : "";
    // Constructing a std::string from a null pointer is undefined, so a null result is turned into
    // an empty text.
    return text ? text : "";
}

void CloudJson::Set(const char* name, const std::string& text) {
    JsonVariantPtr v = JsonVariantCreateString(text.c_str());
    if (value_.Get()) JsonVariantSetMember(value_, name, v);
}

void CloudJson::SetInt(const char* name, int value) {
    JsonVariantPtr v = JsonVariantCreateInteger(value);
    if (value_.Get()) JsonVariantSetMember(value_, name, v);
}

void CloudJson::SetBool(const char* name, bool value) {
    JsonVariantPtr v = JsonVariantCreateBool(value ? 1 : 0);
    if (value_.Get()) JsonVariantSetMember(value_, name, v);
}

void CloudJson::SetJson(const char* name, const CloudJson& value) {
    if (!value_.Get()) return;
    if (value.get()) {
        JsonVariantSetMember(value_, name, value.get());
    } else {
        // An empty handle is written as an explicit JSON null: the member then appears in the
        // text, yet Has still answers false for it because ok() rejects JT_NULL.
        JsonVariantPtr null = JsonVariantCreate(nullptr, nullptr, JT_NULL);
        JsonVariantSetMember(value_, name, null);
    }
}

void CloudJson::Append(const std::string& text) {
    if (!value_.Get()) return;
    JsonVariantPtr v = JsonVariantCreateString(text.c_str());
    JsonVariantAddChild(value_, v);
}

std::string JsonQuoted(const std::string& text) {
    std::string out;
    JsonVariantAppendQuoted(out, text.data(), text.size());
    return out;
}

}  // namespace qor::mobile
