#pragma once
// Links of the information service: the main link and the listed items.

#include "Classes/Model/Codable.h"

class ZxLinks : public Codable {
public:
    QOR_CODABLE(ZxLinks)
    Text zxname;
    Text url;
    std::shared_ptr<ZxLinks> deepcopy() const;
};

class ZxLinkInfo : public Codable {
public:
    QOR_CODABLE(ZxLinkInfo)
    std::shared_ptr<ZxLinks> mainlink;
    ListRef<ZxLinks> linkItems;
    // Drops the main link and the item list.
    void releaselinks();
};
