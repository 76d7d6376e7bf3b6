#pragma once
// The bank list loader lives with its siblings in TradeListLoader.h.
#include "Classes/Trade/Main/TradeListLoader.h"
