/*
 * Offers public-key work on byte buffers, with RSA going through the block code here and the
 * elliptic curves through the Ec functions. Calls that use a key parse it from its record each
 * time, so nothing is kept in between. RSA data is handled in place: RsaSeal cuts the buffer into
 * chunks, runs each through the key and appends a four-byte length, and RsaOpen reverses this. The
 * digest calls first turn their input into a text with DigestText, so signer and verifier must
 * pass the same algorithm and hex flag.
 */
#include "crypto/TPKI.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "crypto/EcKey.h"
#include "crypto/HexText.h"
#include "crypto/OsslLibrary.h"
#include "crypto/RsaKey.h"
#include "crypto/THashRender.h"

using namespace crypto_detail;

namespace {

// The position is the key index that callers pass, so the order matters. GetKeyBits and
// GetKeyBitsIndex repeat the count 6 and must change along with the table.
constexpr int kRsaBits[] = {512, 768, 1024, 1536, 2048, 3072};
constexpr const char* kLabels[] = {"RSA", "RSA2", "ECC1", "SM2", "ECC2"};
// Three fixed bytes (00, bt and the closing 00) plus the minimum of 8 padding bytes.
constexpr size_t kPkcs1Overhead = 11;

bool IsRsaType(int type) { return type == kKeyRSA || type == kKeyRSA2; }

// Wiped on release: holds plain text or private-key output.
class Scratch {
public:
    explicit Scratch(size_t n) : bytes_(n) {}
    Scratch(const uint8_t* p, size_t n) : bytes_(p, p + n) {}
    ~Scratch() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    uint8_t* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

enum class RsaOp { Public, Private };

bool Apply(const RsaKey& key, RsaOp op, const uint8_t* in, uint8_t* out) {
    return op == RsaOp::Public ? RsaPublicOp(key, in, out) : RsaPrivateOp(key, in, out);
}

// PKCS#1 v1.5 block: 00 || bt || padding (>= 8 bytes) || 00 || data. Type 2 pads with random
// non-zero bytes (encryption), type 1 with FF (signatures).
bool Pad(uint8_t* block, size_t k, uint8_t bt, const uint8_t* data, size_t len) {
    // Needs len <= k - 11, which RsaChunk ensures; a len above k - 3 would wrap ps around. With k
    // = 64, 47 bytes of data get 14 padding bytes and 53 get just 8.
    const size_t ps = k - 3 - len;
    block[0] = 0;
    block[1] = bt;
    uint8_t* pad = block + 2;
    if (bt == 1) {
        std::memset(pad, 0xFF, ps);
    } else {
        if (!RandomBytes(pad, ps)) return false;
        for (size_t i = 0; i < ps; ++i) {
            // A zero would look like the separator, and Unpad refuses one inside the padding, so
            // each is drawn again.
            while (pad[i] == 0)
                if (!RandomBytes(pad + i, 1)) return false;
        }
    }
    block[2 + ps] = 0;
    std::memcpy(block + 3 + ps, data, len);
    return true;
}

// The data of a padded block when it is exactly `expect` bytes long, else null.
const uint8_t* Unpad(const uint8_t* block, size_t k, uint8_t bt, size_t expect) {
    if (expect + kPkcs1Overhead > k) return nullptr;
    // The expected length fixes where the separator must stand: k = 64 and expect = 47 give sep =
    // 16, with padding in 2 to 15 and data from 17 on.
    const size_t sep = k - expect - 1;
    unsigned bad = static_cast<unsigned>(block[0] != 0) | static_cast<unsigned>(block[1] != bt) |
                   static_cast<unsigned>(block[sep] != 0);
    // Deviations are gathered in one flag and the loop runs to its end, so the check does not stop
    // at the first wrong byte.
    for (size_t i = 2; i < sep; ++i)
        bad |= bt == 1 ? static_cast<unsigned>(block[i] != 0xFF) : static_cast<unsigned>(block[i] == 0);
    return bad ? nullptr : block + sep + 1;
}

// Text bytes per block: kKeyRSA fills whole blocks without padding, kKeyRSA2 gives up 11 bytes, so
// a 1024-bit key carries 128 or 117. The smallest key, 16 bytes, still leaves 5.
size_t RsaChunk(int type, size_t k) { return type == kKeyRSA ? k : k - kPkcs1Overhead; }

int RsaSeal(int type, const RsaKey& key, RsaOp op, uint8_t* buf, size_t len, size_t room) {
    const size_t k = key.ModulusBytes();
    const size_t chunk = RsaChunk(type, k);
    if (buf == nullptr || len == 0 || len > UINT32_MAX) return -1;
    // Rounded up: 100 bytes under kKeyRSA2 with k = 64 give chunk 53, blocks (100 + 52) / 53 = 2
    // and total 2 * 64 + 4 = 132.
    const size_t blocks = (len + chunk - 1) / chunk;
    const size_t total = blocks * k + 4;
    if (total > room || total > INT_MAX) return -1;

    // A sealed block is longer than a padded chunk, so writing one into buf overwrites text still
    // to be read; the loop reads from this copy.
    Scratch text(buf, len);
    Scratch block(k);
    for (size_t i = 0; i < blocks; ++i) {
        const size_t n = std::min(chunk, len - i * chunk);
        const uint8_t* part = text.data() + i * chunk;
        if (type == kKeyRSA) {
            std::memset(block.data(), 0, k);  // the last block is zero-filled
            std::memcpy(block.data(), part, n);
        } else if (!Pad(block.data(), k, op == RsaOp::Public ? 2 : 1, part, n)) {
            return -1;
        }
        // The block's value must be below the modulus. A padded block starts with 00 and fits; a
        // raw one is sure to fit only when its first byte is below 0x80, because the modulus has
        // its top bit set.
        if (!Apply(key, op, block.data(), buf + i * k)) {
            // buf may now mix finished blocks with leftover text, so the output area is wiped and
            // the caller's input is gone.
            OPENSSL_cleanse(buf, std::min(room, total));
            return -1;
        }
    }
    const uint32_t plain = static_cast<uint32_t>(len);
    // The length lets RsaOpen drop the zero fill of a raw last block and tells it where padded
    // data begins.
    for (int i = 0; i < 4; ++i) buf[blocks * k + i] = static_cast<uint8_t>(plain >> (8 * i));
    return static_cast<int>(total);
}

int RsaOpen(int type, const RsaKey& key, RsaOp op, uint8_t* buf, size_t len, size_t room) {
    const size_t k = key.ModulusBytes();
    const size_t chunk = RsaChunk(type, k);
    // The minimum is one block plus the length, which also keeps len - 4 from wrapping.
    if (buf == nullptr || len < k + 4 || (len - 4) % k != 0) return -1;
    const uint8_t* trailer = buf + len - 4;
    const size_t plain = uint32_t{trailer[0]} | uint32_t{trailer[1]} << 8 |
                         uint32_t{trailer[2]} << 16 | uint32_t{trailer[3]} << 24;
    const size_t blocks = (len - 4) / k;
    // Exactly the blocks the length implies: no trailing garbage, no missing text.
    if (plain == 0 || plain > room || plain > INT_MAX || blocks != (plain + chunk - 1) / chunk)
        return -1;

    Scratch out(plain);
    Scratch block(k);
    for (size_t i = 0; i < blocks; ++i) {
        const size_t n = std::min(chunk, plain - i * chunk);
        if (!Apply(key, op, buf + i * k, block.data())) return -1;
        const uint8_t* data = block.data();
        // The padding type follows the sealing side: text sealed with the public key has type 2
        // and opens with the private key; in the other direction it is type 1.
        if (type == kKeyRSA2) data = Unpad(block.data(), k, op == RsaOp::Private ? 2 : 1, n);
        if (data == nullptr) return -1;
        std::memcpy(out.data() + i * chunk, data, n);
    }
    // buf is written only after every block has opened, so a failure leaves the sealed input
    // intact.
    std::memcpy(buf, out.data(), plain);
    return static_cast<int>(plain);
}

int RsaPublic(int type, uint8_t* buf, size_t len, size_t room, std::span<const uint8_t> pub,
              bool seal) {
    RsaKey key;
    if (!RsaRead(pub, true, key)) return -1;
    return seal ? RsaSeal(type, key, RsaOp::Public, buf, len, room)
                : RsaOpen(type, key, RsaOp::Public, buf, len, room);
}

int RsaPrivate(int type, uint8_t* buf, size_t len, size_t room, std::span<const uint8_t> priv,
               bool seal) {
    RsaKey key;
    if (!RsaRead(priv, false, key)) return -1;
    return seal ? RsaSeal(type, key, RsaOp::Private, buf, len, room)
                : RsaOpen(type, key, RsaOp::Private, buf, len, room);
}

int PlaceResult(const std::vector<uint8_t>& result, uint8_t* buf, size_t room) {
    // Tested before the copy, so a result that does not fit leaves buf as it was.
    if (result.size() > room || result.size() > INT_MAX) return -1;
    std::memcpy(buf, result.data(), result.size());
    return static_cast<int>(result.size());
}

// Algorithm -1 takes the data itself as the text, in hex when hexFlag is set. A real digest comes
// out in hex whatever hexFlag says, so 32 digest bytes give 64 characters.
bool DigestText(const void* data, size_t len, int hashAlgorithm, bool hexFlag, std::string& text) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr && len > 0) return false;
    if (hashAlgorithm == -1) {
        text = hexFlag ? ToHex(bytes, len, true) : std::string(reinterpret_cast<const char*>(bytes), len);
        return true;
    }
    // Must hold the largest digest a numbered algorithm can give, as THashRender::Digest is not
    // told the buffer's size.
    uint8_t digest[64];
    const size_t size = THashRender::Digest(hashAlgorithm, bytes, len, digest);
    if (size == 0) return false;
    text = ToHex(digest, size, true);
    return true;
}

}  // namespace

int TPKI::GetKeyBits(int type, int index) {
    if (IsRsaType(type)) return index >= 0 && index < 6 ? kRsaBits[index] : -1;
    const EcCurve* c = FindEcCurve(type, index);
    return c ? c->bits : -1;
}

// Asks GetKeyBits for one index after another, so it covers the curves as well; 2048 bits under an
// RSA type give 4.
int TPKI::GetKeyBitsIndex(int type, int bits) {
    for (int index = 0; index < 6; ++index)
        if (GetKeyBits(type, index) == bits) return index;
    return -1;
}

int TPKI::GetKeySize(int type, int index, bool isPublic) {
    if (IsRsaType(type)) {
        const int bits = GetKeyBits(type, index);
        // RSA keys of 512, 768 and 1024 bits share one record size, so the size alone does not
        // tell the key's strength.
        return bits < 0 ? -1 : static_cast<int>(RsaRecordSize(bits, isPublic));
    }
    const EcCurve* c = FindEcCurve(type, index);
    if (c == nullptr) return -1;
    // The private size has room for the public point on top of one field-sized number.
    return static_cast<int>(isPublic ? c->PointBytes() : c->fieldBytes + c->PointBytes());
}

std::string TPKI::GetKeyLabel(int type, int index) {
    // type indexes kLabels, hence the range check, while index is printed as it comes. Even the
    // longest label, (RSA2--2147483648), has only 18 characters.
    if (type < 0 || type > 4) return "";
    char label[32];
    std::snprintf(label, sizeof label, "(%s-%d)", kLabels[type], index);
    return label;
}

bool TPKI::GenerateKeyPair(std::span<uint8_t> pub, std::span<uint8_t> priv, int type, int index) {
    if (IsRsaType(type)) {
        const int bits = GetKeyBits(type, index);
        RsaKey key;
        // pub is written before priv is tried, so after false neither buffer may be taken as a
        // usable key.
        return bits > 0 && RsaGenerate(bits, key) && RsaWrite(key, true, pub) &&
               RsaWrite(key, false, priv);
    }
    const EcCurve* c = FindEcCurve(type, index);
    return c != nullptr && EcGenerate(*c, pub, priv);
}

bool TPKI::GenerateDefaultKeyPair(std::span<uint8_t> pub, std::span<uint8_t> priv, int type, int bits) {
    if (!IsRsaType(type)) return false;
    // Any other size becomes 512, even 2048, and the result does not tell; the record's first four
    // bytes hold the real count.
    if (bits != 128 && bits != 256 && bits != 512 && bits != 768 && bits != 1024) bits = 512;
    RsaKey key;
    return RsaGenerate(bits, key) && RsaWrite(key, true, pub) && RsaWrite(key, false, priv);
}

bool TPKI::CheckPublicKey(int type, std::span<const uint8_t> pub) {
    if (IsRsaType(type)) {
        RsaKey key;
        return RsaRead(pub, true, key);
    }
    EcKey key;
    return IsEcType(type) && EcReadPublic(type, pub, key);
}

// Shows that the two records belong together by using them: random text must survive a round trip
// through both keys.
bool TPKI::CheckKeyPair(int type, std::span<const uint8_t> pub, std::span<const uint8_t> priv) {
    // Text bytes below 0x80, as every text the key front carries, so raw blocks fit the modulus.
    uint8_t text[40];
    if (!RandomBytes(text, sizeof text)) return false;
    for (uint8_t& b : text) b &= 0x7F;

    if (IsRsaType(type)) {
        RsaKey pk, sk;
        if (!RsaRead(pub, true, pk) || !RsaRead(priv, false, sk)) return false;
        const size_t room = 2 * sizeof text + 2 * sk.ModulusBytes() + 4;
        // Both directions run because they serve different calls: public to private is encryption,
        // private to public is signing, each with its own padding type under kKeyRSA2.
        for (bool forward : {true, false}) {
            Scratch buf(room);
            std::memcpy(buf.data(), text, sizeof text);
            const int sealed = forward ? RsaSeal(type, pk, RsaOp::Public, buf.data(), sizeof text, room)
                                       : RsaSeal(type, sk, RsaOp::Private, buf.data(), sizeof text, room);
            if (sealed < 0) return false;
            const int opened = forward ? RsaOpen(type, sk, RsaOp::Private, buf.data(), sealed, room)
                                       : RsaOpen(type, pk, RsaOp::Public, buf.data(), sealed, room);
            if (opened != static_cast<int>(sizeof text) || CRYPTO_memcmp(buf.data(), text, sizeof text) != 0)
                return false;
        }
        return true;
    }
    if (!IsEcType(type)) return false;
    EcKey pk, sk;
    if (!EcReadPublic(type, pub, pk) || !EcReadPrivate(type, priv, sk) || pk.curve != sk.curve)
        return false;
    std::vector<uint8_t> sealed, opened, sig;
    // The curves have no sealing with the private key, so signing and verifying stand in for the
    // second direction.
    return EcEncrypt(pk, text, sealed) && EcDecrypt(sk, sealed, opened) && opened.size() == sizeof text &&
           CRYPTO_memcmp(opened.data(), text, sizeof text) == 0 && EcSign(sk, text, sig) &&
           EcVerify(pk, text, sig);
}

int TPKI::PublicEncrypt(int type, uint8_t* buf, size_t len, size_t room, std::span<const uint8_t> pub) {
    if (buf == nullptr || len == 0) return -1;
    if (IsRsaType(type)) return RsaPublic(type, buf, len, room, pub, true);
    EcKey key;
    std::vector<uint8_t> out;
    if (!IsEcType(type) || !EcReadPublic(type, pub, key) ||
        !EcEncrypt(key, std::span<const uint8_t>(buf, len), out))
        return -1;
    return PlaceResult(out, buf, room);
}

int TPKI::PrivateDecrypt(int type, uint8_t* buf, size_t len, size_t room, std::span<const uint8_t> priv) {
    if (buf == nullptr || len == 0) return -1;
    if (IsRsaType(type)) return RsaPrivate(type, buf, len, room, priv, false);
    EcKey key;
    std::vector<uint8_t> out;
    if (!IsEcType(type) || !EcReadPrivate(type, priv, key) ||
        !EcDecrypt(key, std::span<const uint8_t>(buf, len), out))
        return -1;
    const int n = PlaceResult(out, buf, room);
    // The plain text is wiped here even when it did not fit into buf.
    OPENSSL_cleanse(out.data(), out.size());
    return n;
}

// RSA only; curve keys sign through SignDigest instead.
int TPKI::PrivateEncrypt(int type, uint8_t* buf, size_t len, size_t room, std::span<const uint8_t> priv) {
    return IsRsaType(type) ? RsaPrivate(type, buf, len, room, priv, true) : -1;
}

int TPKI::PublicDecrypt(int type, uint8_t* buf, size_t len, size_t room, std::span<const uint8_t> pub) {
    return IsRsaType(type) ? RsaPublic(type, buf, len, room, pub, false) : -1;
}

int TPKI::SealDigest(const void* data, size_t len, uint8_t* out, size_t outSize, int type,
                     std::span<const uint8_t> pub, int hashAlgorithm, bool hexFlag) {
    std::string text;
    // The text is complete before out is touched, so data and out may overlap. outSize must hold
    // the sealed result, not just the text, because PublicEncrypt works in place.
    if (out == nullptr || !DigestText(data, len, hashAlgorithm, hexFlag, text) || text.empty() ||
        text.size() > outSize)
        return -1;
    std::memcpy(out, text.data(), text.size());
    return PublicEncrypt(type, out, text.size(), outSize, pub);
}

int TPKI::SignDigest(const void* data, size_t len, uint8_t* out, size_t outSize, int type,
                     std::span<const uint8_t> priv, int hashAlgorithm, bool hexFlag) {
    std::string text;
    if (out == nullptr || !DigestText(data, len, hashAlgorithm, hexFlag, text) || text.empty())
        return -1;
    if (IsRsaType(type)) {
        if (text.size() > outSize) return -1;
        std::memcpy(out, text.data(), text.size());
        // For example, 64 hex characters under kKeyRSA2 with a 1024-bit key fit one chunk of 117
        // and give 128 + 4 = 132 bytes.
        return PrivateEncrypt(type, out, text.size(), outSize, priv);
    }
    EcKey key;
    std::vector<uint8_t> sig;
    if (!IsEcType(type) || !EcReadPrivate(type, priv, key) ||
        !EcSign(key, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), sig))
        return -1;
    return PlaceResult(sig, out, outSize);
}

bool TPKI::VerifyDigest(const void* data, size_t len, const uint8_t* sig, size_t sigLen, int type,
                        std::span<const uint8_t> pub, int hashAlgorithm, bool hexFlag) {
    std::string text;
    if (sig == nullptr || sigLen == 0 || !DigestText(data, len, hashAlgorithm, hexFlag, text)) return false;
    const std::span<const uint8_t> textBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (IsRsaType(type)) {
        // PublicDecrypt works in place and sig is const, hence the copy. The recovered text is
        // shorter than the signature, so sigLen is room enough.
        std::vector<uint8_t> buf(sig, sig + sigLen);
        const int n = PublicDecrypt(type, buf.data(), buf.size(), buf.size(), pub);
        // The lengths are compared first, which keeps the byte comparison inside buf.
        return n >= 0 && static_cast<size_t>(n) == text.size() &&
               CRYPTO_memcmp(buf.data(), text.data(), text.size()) == 0;
    }
    EcKey key;
    return IsEcType(type) && EcReadPublic(type, pub, key) &&
           EcVerify(key, textBytes, std::span<const uint8_t>(sig, sigLen));
}
