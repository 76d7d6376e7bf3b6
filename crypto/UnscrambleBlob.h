// Constants that the program keeps scrambled rather than as plain literals (device-identifier
// file names, prefixes and keys). This hides them from a casual look at the binary; it is not
// protection.
//
// Blob = (plain XOR keystream) || CRC-32 of the plain bytes (zlib's, little-endian). The
// keystream is the top byte of a 32-bit linear congruential generator seeded with the mask word:
// state = state * 1664525 + 1013904223, stepped once before each byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Restores the plain bytes into buf and returns buf; a NUL follows them when room is left.
// Null when the blob is shorter than its check, buf is too small, or the check fails.
char* UnscrambleBlob(const void* blob, size_t len, uint32_t mask, char* buf, size_t size);

// The inverse, for producing blobs: writes len + 4 bytes into out and returns that length, or -1
// when out is too small.
int ScrambleBlob(const void* plain, size_t len, uint32_t mask, uint8_t* out, size_t size);
