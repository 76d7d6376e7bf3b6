// List of strings.
#pragma once

#include "clib/TClibList.h"
#include "clib/TClibStr.h"

typedef TClibList<TClibStr> TClibStrList;
