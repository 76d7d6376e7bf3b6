// Array of strings; SetSize(0) empties it and SetAtGrow at the current size appends.
#pragma once

#include "clib/TClibArray.h"
#include "clib/TClibStr.h"

typedef TClibArray<TClibStr> TClibStrArray;
