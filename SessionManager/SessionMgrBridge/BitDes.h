// The bridge's own DES: FIPS 46-3 in ECB mode over arrays of one byte per bit, for the DES text
// transform of the utility class. A key text gives its first 8 bytes as the key (shorter keys are
// completed with zeros); plaintext is padded with zero bytes to whole blocks, and nothing is removed
// on deciphering.
#pragma once

#include <cstdint>

namespace bitdes {

// Status of the two ECB calls.
enum : int32_t { kOk = 0, kBadLength = -1, kNoRoom = -2, kMissing = -3, kNotBlocks = -4 };

// A length of 0 stands for the text's length up to its terminating zero. outLength may be null;
// when given it holds the capacity on entry (0: not checked) and the bytes written on return.
int32_t DesEcbEncrypt(const char* key, int32_t keyLength, const uint8_t* plain, int32_t plainLength, uint8_t* out,
                      int32_t* outLength);
// cipherLength must be a non-zero multiple of 8; a capacity of 0 is not checked.
int32_t DesEcbDecrypt(const char* key, int32_t keyLength, const uint8_t* cipher, int32_t cipherLength, uint8_t* out,
                      int32_t capacity);
// One block as 64 bit bytes (0 or 1, byte 0 first, most significant bit first); encrypt 1 or 0.
void DesBlock(const uint8_t in[64], uint8_t out[64], const uint8_t key[64], int encrypt);

}  // namespace bitdes
