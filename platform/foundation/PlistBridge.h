#pragma once
// Internal: conversion between Value and libplist nodes, shared by property lists and keyed
// archives; reading bytes into nodes is PlistParse.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PlistParse.h"
#include "platform/foundation/Value.h"

namespace ns::plist {

// Mac absolute time (seconds since 2001-01-01) of the Unix epoch.
inline constexpr double kMacEpoch = 978307200.0;

// Null when the value holds something a property list cannot: nil, Null or an Object.
Node fromValue(const Value& v);
// nullopt for node kinds a property list value cannot hold here (UIDs) or too deep nesting.
std::optional<Value> toValue(Node n, int depth = 0);

// The children of an array node in order; empty for other nodes. One walk of the list, where
// libplist's indexed access (plist_array_get_item) walks from the start on every call on a parsed
// array, which makes a loop over a large array quadratic.
std::vector<Node> items(Node array);

std::optional<std::string> serialize(Node n, bool binary);

}  // namespace ns::plist
