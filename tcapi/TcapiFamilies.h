// Binds the protocol families of this library to the engine: the client and identity classes of
// "CT_INET", "CT_RPC", "CT_5X" and "CT_5XH", the families' job classes, the RPC push jobs and the
// maker of the engines' TC client model. Engines made afterwards know them; call it once
// before the first engine is made. TRUE when every binding took.
#pragma once

bool TcapiBindFamilies();
