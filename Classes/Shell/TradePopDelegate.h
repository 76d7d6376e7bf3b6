#pragma once
// The host interface lives in Classes/Shell/Host; this header keeps the trade stand-ins' include
// working until their forms replace them. New code includes "Classes/Shell/Host/TradePopDelegate.h".

#include "Classes/Shell/Host/TradePopDelegate.h"
