// A small handle over the core's JSON values for the cloud tasks' parameters: member reads with the
// Parts' defaults (missing or null reads empty, 0 or false) and member writes that keep the order
// in which members were first set. Texts stay in the document's code page (GBK).
#pragma once

#include <string>

#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace qor::mobile {

class CloudJson {
public:
    CloudJson() = default;
    // Takes over one reference.
    explicit CloudJson(JsonVariant* value) : value_(value) {}
    CloudJson(CloudJson&&) noexcept = default;
    CloudJson& operator=(CloudJson&& other) noexcept {
        value_ = other.value_.Detach();
        return *this;
    }
    static CloudJson Parse(const std::string& gbk);
    static CloudJson Object() { return CloudJson(JsonVariantCreate(nullptr, nullptr, JT_OBJECT)); }
    static CloudJson Array() { return CloudJson(JsonVariantCreate(nullptr, nullptr, JT_ARRAY)); }
    CloudJson Clone() const { return CloudJson(value_ ? JsonVariantClone(value_) : nullptr); }

    JsonVariant* get() const { return value_.Get(); }
    bool ok() const { return value_.Get() && JsonVariantGetType(value_) != JT_NULL; }
    int Type() const { return value_.Get() ? JsonVariantGetType(value_) : 0; }
    int Count() const { return value_.Get() ? JsonVariantGetCount(value_) : 0; }

    // A member (a handle of its own), not ok when missing.
    CloudJson Member(const char* name) const;
    CloudJson Element(int index) const;
    bool Has(const char* name) const { return Member(name).ok(); }
    std::string Str(const char* name) const;
    int Int(const char* name) const;
    bool Bool(const char* name) const;
    // The value itself as text (compact JSON for containers).
    std::string Text() const;

    void Set(const char* name, const std::string& text);
    void SetInt(const char* name, int value);
    void SetBool(const char* name, bool value);
    void SetJson(const char* name, const CloudJson& value);
    void Append(const std::string& text);

private:
    JsonVariantPtr value_;
};

// Compact JSON text of a text value, quotes included.
std::string JsonQuoted(const std::string& text);

}  // namespace qor::mobile
