#pragma once
// Boilerplate of an archivable model class: its archive class name.
#include "Classes/Model/ModelArchive.h"

#define QOR_CODABLE(Name)                                            \
    static constexpr const char* kClassName = #Name;                 \
    const char* className() const override { return kClassName; }    \
    void encodeWithCoder(ArchiveCoder& coder) const override;        \
    void initWithCoder(const ArchiveCoder& coder) override;
