// The client's address and port as seen from outside, asked of a quote host with request 4072.
// The TC peer asks once per process when a server's answer sets address mode 2.
//
// Query (16 bytes, little-endian): {u8 0x0C, u32 0, u8 0, u16 6, u16 6, u16 4072, u32 1}. Answer:
// a 16-byte head whose u16 at 12 is the body length (at most 32804) and whose u16 at 14 says the
// body's form: 56 "address,port[,...]", 34 "address" (port 0); any other form fails. The query
// itself is the engine's (TAQueryOutsideAddress).
//
// A host whose address is not a public one is replaced by a quote host of "connect.cfg" (section
// "HQHOST": "HostNum", "PrimaryHost", "IPAddress%02d", "Port%02d") when that file names one. The
// connection goes through the model's proxy settings; the whole query has 8 seconds.
#pragma once

#include <cstdint>

#include "clib/IPAddr.h"
#include "clib/clibTypes.h"

class CTcCliModel;
class CTcClient;

// FALSE, with the address all zero and the port 0, when the host cannot be reached or answers
// badly. configFolder holds "connect.cfg"; NULL means the program's folder.
BOOL TcQueryOutsideAddress(CTcCliModel* model, CTcClient* client, const char* host, uint16_t port, IPADDR16* address,
                           uint16_t* outPort, const char* configFolder = nullptr);
