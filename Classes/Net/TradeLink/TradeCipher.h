#pragma once
// The trade link's cipher: one process-wide 24-byte trade key and the 24-byte unit transform of
// CDes3 mode 3 (three DES stages per unit with half-blocks exchanged between them). Every request
// body, every enciphered answer and every stored password passes through it.
//
// The key state is guarded by one lock, so senders, the answer parser and the password store may
// seal and open from any thread; the key only changes through Des3SetKeyText.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using TradeKeyBlock = std::array<uint8_t, 24>;

// Derives the key block from the text and makes it the trade key (the text is copied first; the
// copy is wiped).
void Des3SetKeyText(const char* text);
// Sets the trade key from the setting "trade_key_text" (the key before any key exchange). False,
// leaving the key unchanged, when the setting is missing.
bool Des3SetDefaultKeyText();
// The derivation: the start block, each group of up to 24 text bytes (low 7 bits) XORed in and
// the block put through the unit transform keyed by the start block.
void Des3MakeKey(const uint8_t* text, size_t length, uint8_t keyBlock[24]);
// Mode 0 enciphers, 1 deciphers, in place, the units at 0, 24, 48, ... while below `length`: the
// last unit is transformed whole, so the buffer must hold every unit that the length reaches.
void Des3CryptBuffer(int mode, uint8_t* buffer, uint32_t length);
inline void Des3EncryptBuffer(uint8_t* buffer, uint32_t length) { Des3CryptBuffer(0, buffer, length); }
inline void Des3DecryptBuffer(uint8_t* buffer, uint32_t length) { Des3CryptBuffer(1, buffer, length); }
// True until a key other than the default one is set (a key agreed with the trade site), and again
// after the default key is set back.
bool Des3HoldsDefaultKey();
// The current trade key block (all zero before the first key text).
TradeKeyBlock Des3CurrentKeyBlock();

// Rounds a length up to whole 24-byte units.
constexpr size_t Des3RoundUp(size_t length) { return (length + 23) / 24 * 24; }
