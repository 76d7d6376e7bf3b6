#pragma once
// Boilerplate of an archivable model class: its archive class name and field coding.
#include "Classes/Model/ModelArchive.h"

#define QOR_CODABLE(Name)                                                    \
    static constexpr const char* kClassName = #Name;                         \
    std::string className() const override { return kClassName; }           \
    void encodeFields(ArchiveCoder& coder) const override;                   \
    void decodeFields(const ArchiveCoder& coder) override;
