// Body packing, key pairs, the key cache and certificates. The Blowfish and zlib stages are also
// checked against OpenSSL and zlib directly, so a mistake shared with the fake server is caught.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "clib/Files.h"
#include "clib/Registry.h"
#include "crypto/CBlowfish.h"
#include "crypto/TPKI.h"
#include "platform/sys/Settings.h"
#include "skep/SkepCliModel.h"
#include "skep/SkepPeerCrypto.h"
#include <filesystem>
#include "tests/skep/SkepTestPeer.h"

namespace {

// Checks a body's way through compression and enciphering and back, with one Crypto object acting
// as both ends. Prepare has to run first in the packing tests: it sets the cipher numbers and
// digests, makes a key pair, then loads the Blowfish, DES and session keys that the stages read.
// PackBody and UnpackBody work in place on the caller's buffer and report the stages used, so what
// one returns is fed to the other. The key tests keep their files in a ScratchDir, which is
// removed with everything in it when the test ends.
struct ScratchDir {
    std::string dir;
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "skep-XXXXXX";
        if (mkdtemp(pattern.data())) dir = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(dir); }
    const std::string& path() const { return dir; }
};

// Opens the compression choice to the tests: GetCompression is asked while a body is packed, so
// changing mode between calls changes the next PackBody without building new keys.
class Crypto : public CSkepPeerCrypto {
public:
    int mode = 0, minimum = 1024;

protected:
    void GetCompression(int* m, int* min) const override {
        *m = mode;
        *min = minimum;
    }
};

// Repeats nine letters so that zlib can shrink the body. The index runs 0 to 8 and so leaves out
// the literal's closing zero: byte 8 is 'd', byte 9 is 'a' again.
std::vector<BYTE> Text(size_t n) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<BYTE>("abcabcabd"[i % 9]);
    return v;
}

// Both ends share one object: the session key comes through the own key pair.
void Prepare(Crypto& c) {
    // The ASSERT macros return from the enclosing function without a value, which is why Prepare
    // is void and fills an object passed in.
    ASSERT_TRUE(c.SetCrypto(0, 0, 2, 3, TRUE, TRUE, 0, nullptr));
    ASSERT_TRUE(c.GenerateKeyPair());
    ASSERT_TRUE(c.SetBlowfishKey("wuxa417^862=#"));
    ASSERT_TRUE(c.SetDesKey("des key text", 3));
    // The text is 16 bytes long and is enciphered in place; the other 240 bytes are room for the
    // larger sealed block.
    BYTE sealed[256] = "session-key-text";
    int n = c.PublicEncrypt(sealed, 16, sizeof(sealed));
    ASSERT_GT(n, 0);
    // Opening the block takes the private half of the same pair. That works here because no peer
    // key was set, so PublicEncrypt used the object's own public key.
    ASSERT_TRUE(c.ExchangeSessionKey(sealed, n));
    ASSERT_STREQ(c.GetSessionKeyText(), "session-key-text");
}

TEST(SkepCrypto, PackAndUnpackRoundTripOverModesSizesFlagsAndKinds) {
    Crypto c;
    Prepare(c);
    for (int mode : {0, 1, 2}) {
        // 1023 and 1024 lie on both sides of the minimum, and 0 checks that an empty body passes
        // through every stage.
        for (size_t size : {size_t{0}, size_t{13}, size_t{1023}, size_t{1024}, size_t{5000}}) {
            for (WORD flags : {WORD{0}, WORD{SKEP_REQ_COMPRESS}, WORD{SKEP_REQ_PLAIN}}) {
                for (int kind : {0, 1, 2, 3}) {
                    SCOPED_TRACE(::testing::Message() << mode << "/" << size << "/" << flags << "/" << kind);
                    c.mode = mode;
                    std::vector<BYTE> plain = Text(size);
                    // Packing happens in place and can make the body longer through padding,
                    // digests or zlib's own framing, so 512 bytes are kept free behind it.
                    std::vector<BYTE> buf(size + 512);
                    // An empty vector may hand out a null pointer, which memcpy must not be given
                    // even for zero bytes.
                    if (size) std::memcpy(buf.data(), plain.data(), size);
                    // crypt goes in as the wanted kind and comes back as the kind used. The -1
                    // values show up if PackBody leaves an output unset.
                    int compress = -1, crypt = kind, packed = -1;
                    ASSERT_TRUE(c.PackBody(buf.data(), static_cast<int>(size), static_cast<int>(buf.size()), flags,
                                           &compress, &crypt, &packed));
                    // The request flag compresses whatever the mode. Otherwise mode 2 compresses
                    // any size, mode 1 only from the minimum on (1023 stays plain, 1024 is
                    // zipped), and mode 0 nothing.
                    const bool zipped = (flags & SKEP_REQ_COMPRESS) || mode == 2 || (mode == 1 && size >= 1024);
                    EXPECT_EQ(compress, zipped ? SKEP_COMPRESS_ZLIB : SKEP_COMPRESS_NONE);
                    // The plain flag overrides the wanted kind, so the kind has to be read back
                    // from crypt before unpacking.
                    EXPECT_EQ(crypt, (flags & SKEP_REQ_PLAIN) ? 0 : kind);
                    int unpacked = -1;
                    ASSERT_TRUE(c.UnpackBody(buf.data(), packed, static_cast<int>(buf.size()), compress, crypt, &unpacked));
                    if (crypt == SKEP_CRYPT_BLOWFISH || crypt == SKEP_CRYPT_DES) {
                        // Padding stays: the length comes from the packet head.
                        if (zipped) {
                            // A zlib stream marks its own end, so padding behind it doesn't reach
                            // the unpacked length.
                            ASSERT_EQ(unpacked, static_cast<int>(size));
                        } else {
                            // Without zlib nothing marks the end: 13 bytes can come back as 16,
                            // and the caller cuts them to the size it knows.
                            ASSERT_GE(unpacked, static_cast<int>(size));
                        }
                    } else {
                        ASSERT_EQ(unpacked, static_cast<int>(size));
                    }
                    if (size) {
                        EXPECT_EQ(0, std::memcmp(buf.data(), plain.data(), size));
                    }
                }
            }
        }
    }
}

TEST(SkepCrypto, PaddingSizesRoomAndTamperedDigests) {
    Crypto c;
    Prepare(c);
    BYTE buf[64] = "thirteen byte";
    int compress, crypt = SKEP_CRYPT_BLOWFISH, packed;
    ASSERT_TRUE(c.PackBody(buf, 13, sizeof(buf), 0, &compress, &crypt, &packed));
    // Blowfish works on blocks of 8 bytes, so 13 is rounded up to 16.
    EXPECT_EQ(packed, 16);
    crypt = SKEP_CRYPT_DES;
    // The first PackBody left cipher bytes in the buffer, so the plain text is put back before the
    // next kind is tried.
    std::memcpy(buf, "thirteen byte", 13);
    ASSERT_TRUE(c.PackBody(buf, 13, sizeof(buf), 0, &compress, &crypt, &packed));
    EXPECT_EQ(packed, 48);
    crypt = SKEP_CRYPT_DES;
    // The DES form of 13 bytes takes 48, so a room of 40 must be refused, not overrun.
    EXPECT_FALSE(c.PackBody(buf, 13, 40, 0, &compress, &crypt, &packed));
    // A kind that PackBody doesn't know is an error; it doesn't fall back to sending the body
    // plain.
    crypt = 9;
    EXPECT_FALSE(c.PackBody(buf, 13, sizeof(buf), 0, &compress, &crypt, &packed));

    // Incompressible bytes larger than the room once compressed.
    std::vector<BYTE> noise(600);
    // The fixed seed gives the same bytes on each run. Random bytes don't shrink, and zlib's
    // header and checksum push the result past the 600 bytes of room.
    std::mt19937 rng(7);
    for (BYTE& b : noise) b = static_cast<BYTE>(rng());
    crypt = 0;
    EXPECT_FALSE(c.PackBody(noise.data(), 600, 600, SKEP_REQ_COMPRESS, &compress, &crypt, &packed));

    BYTE s[256] = "secret body";
    // The session cipher adds to the 11 bytes, as both digests were switched on in Prepare.
    int n = c.SessionEncrypt(s, 11, sizeof(s));
    ASSERT_GT(n, 11);
    // One flipped bit in the last byte is enough for the digest check to fail, which
    // SessionDecrypt reports as -1 and not as a shorter length.
    s[n - 1] ^= 1;
    EXPECT_EQ(c.SessionDecrypt(s, n, sizeof(s)), -1);
}

TEST(SkepCrypto, StagesMatchOpenSslAndZlib) {
    Crypto c;
    Prepare(c);
    // Blowfish ECB with the key text's bytes, big-endian words: OpenSSL's BF-ECB.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading one provider by hand stops OpenSSL from loading its default one by itself. BF-ECB
    // lives in the legacy provider, so both are loaded.
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    ASSERT_NE(bf, nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const char* key = "wuxa417^862=#";
    // The cipher is set first without a key, because the key length must be changed before the key
    // is expanded. The key text has 13 bytes, while OpenSSL assumes 16 for this cipher.
    ASSERT_EQ(EVP_EncryptInit_ex2(ctx, bf, nullptr, nullptr, nullptr), 1);
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(std::strlen(key)));
    ASSERT_EQ(EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key), nullptr, nullptr), 1);
    // With padding off, two whole blocks give exactly 16 bytes from EncryptUpdate and no final
    // call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // Fifteen characters and the closing zero fill the two blocks.
    BYTE plain[16] = "0123456789abcde";
    BYTE expected[16];
    int outl = 0;
    ASSERT_EQ(EVP_EncryptUpdate(ctx, expected, &outl, plain, 16), 1);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(bf);
    BYTE ours[16];
    std::memcpy(ours, plain, 16);
    ASSERT_TRUE(c.BlowfishEncrypt(ours, 16));
    EXPECT_EQ(0, std::memcmp(ours, expected, 16));
    // The providers go last, after the context and cipher that came from them are freed.
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(deflt);

    // Our compressed bodies are plain zlib streams.
    std::vector<BYTE> body = Text(4000), buf(4000);
    std::memcpy(buf.data(), body.data(), body.size());
    int compress, crypt = 0, packed;
    // Kind 0 leaves zlib as the only stage. The room equals the body size, which is enough because
    // the repeating text shrinks.
    ASSERT_TRUE(c.PackBody(buf.data(), 4000, 4000, SKEP_REQ_COMPRESS, &compress, &crypt, &packed));
    std::vector<BYTE> inflated(4000);
    // uncompress reads this as the room available and writes back the length produced.
    uLongf len = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &len, buf.data(), static_cast<uLong>(packed)), Z_OK);
    EXPECT_EQ(inflated, body);
}

TEST(SkepCrypto, KeyPairFilesExportAndPeerKeys) {
    ScratchDir dir;
    const std::string file = dir.path() + "/pair.pki";
    Crypto a;
    ASSERT_TRUE(a.SetCrypto(0, 0, 2, 3, TRUE, FALSE, 0, file.c_str()));  // generated and saved
    ASSERT_TRUE(a.HasKeyPair());
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file is a 20-byte head followed by the public and the private key at their exact sizes,
    // not at the larger buffer rooms.
    EXPECT_EQ(st.st_size, 20 + TPKI::GetKeySize(0, 0, true) + TPKI::GetKeySize(0, 0, false));

    Crypto b;
    ASSERT_TRUE(b.SetCrypto(0, 0, 2, 3, TRUE, FALSE, 0, nullptr));
    ASSERT_TRUE(b.LoadKeyPair(file.c_str()));
    // The whole rooms are compared, so the unused bytes behind the keys have to match too.
    EXPECT_EQ(0, std::memcmp(a.GetKeyPairBuffer(), b.GetKeyPairBuffer(), SKEP_PUBLIC_KEY_ROOM + SKEP_PRIVATE_KEY_ROOM));

    Crypto other;  // another size does not take the file
    ASSERT_TRUE(other.SetCrypto(0, 1, 2, 3, TRUE, FALSE, 0, nullptr));
    EXPECT_FALSE(other.LoadKeyPair(file.c_str()));
    // A damaged file is refused.
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Ten bytes end inside the 20-byte head; one byte short of the full size leaves the head whole
    // and cuts the key.
    for (size_t cut : {size_t{10}, bytes.size() - 1}) {
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before LoadKeyPair opens the file.
        std::ofstream(dir.path() + "/bad.pki", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
        EXPECT_FALSE(b.LoadKeyPair((dir.path() + "/bad.pki").c_str()));
    }

    // Export: the leading multiple of 8 bytes enciphered, the rest plain.
    ASSERT_TRUE(a.SetBlowfishKey("k"));
    // The export needs the peer's public key, and b stands in as that peer.
    ASSERT_TRUE(a.SetPeerPublicKey(b.GetKeyPairBuffer(), TPKI::GetKeySize(0, 0, true)));
    BYTE out[1024], seal[512];
    // Both sizes go in as room and come back as bytes written, so they are set anew before another
    // export.
    uint16_t outSize = sizeof(out), sealSize = sizeof(seal);
    ASSERT_TRUE(a.ExportPublicKey(out, &outSize, seal, &sealSize));
    const int n = TPKI::GetKeySize(0, 0, true);
    EXPECT_EQ(outSize, n);
    EXPECT_GT(sealSize, 0);
    // For a key of 140 bytes, 136 would be enciphered and the last 4 left as they are.
    const int tail = n % 8;
    if (tail) {
        EXPECT_EQ(0, std::memcmp(out + n - tail, a.GetKeyPairBuffer() + n - tail, static_cast<size_t>(tail)));
    }
    EXPECT_NE(0, std::memcmp(out, a.GetKeyPairBuffer(), 8));
    // The key negotiation's block is that export.
    BYTE block[1024];
    uint16_t blockSize = sizeof(block), exportSize = sizeof(seal);
    ASSERT_TRUE(a.EncryptSessionKey(block, &blockSize, seal, &exportSize));
    EXPECT_EQ(blockSize, outSize);
    EXPECT_EQ(0, std::memcmp(block, out, outSize));
    EXPECT_GT(exportSize, 0);
    // Null with length 0 clears the peer key and counts as success; the export after it then
    // fails.
    EXPECT_TRUE(a.SetPeerPublicKey(nullptr, 0));
    EXPECT_FALSE(a.ExportPublicKey(out, &outSize, nullptr, nullptr));
}

TEST(SkepCrypto, KeyCacheRegeneratesDamagedEntriesAndCertificatesLoad) {
    ScratchDir dir;
    // The work directory is shared by the whole process, so the old one is kept and put back at
    // the end.
    const std::string oldWork = clibGetWorkDir();
    clibSetWorkDir((dir.path() + "/").c_str());
    CSysRSManager rsm;
    // Models are given up through Release, not delete, and that has to happen before rsm, which
    // they point to, goes out of scope.
    auto* model = new CSkepCliModel(&rsm, 0, 1);
    model->SetRegistryName("qortest/keys");
    BYTE pub[SKEP_PUBLIC_KEY_ROOM], priv[SKEP_PRIVATE_KEY_ROOM];
    // The scratch directory is empty, so this first call has to make a pair and store it.
    ASSERT_TRUE(model->GetCachedKeyPair(0, 0, pub, priv));
    CRegistry reg;
    reg.SetRegistryKey("qortest/keys");
    std::vector<BYTE> stored(4120);
    ASSERT_TRUE(reg.GetProfileBinary("PKI", "SKEY-0-0", stored.data(), 4120));
    EXPECT_EQ(nullptr, std::memchr(stored.data() + 24, pub[0], 0));  // stored enciphered, not plain
    EXPECT_NE(0, std::memcmp(stored.data() + 24, pub, 64));
    // The file holds a private key: its owner's alone, and enciphered under the setting's key.
    struct stat st {};
    ASSERT_EQ(::stat(reg.GetFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        const sys::SecretString key = sys::Settings::shared().secret(CSkepCliModel::kKeyCacheKeySetting);
        ASSERT_FALSE(key.empty());
        std::vector<BYTE> plain = stored;
        // The entry is enciphered as a whole: 4120 is 515 blocks of 8. Decrypt works in place, so
        // it is given a copy, and the public key then appears at offset 24.
        CBlowfish(key.reveal().data(), key.reveal().size()).Decrypt(plain.data(), 4120);
        EXPECT_EQ(0, std::memcmp(plain.data() + 24, pub, 64));
    }

    // A second model reads the same pair back.
    auto* again = new CSkepCliModel(&rsm, 0, 1);
    again->SetRegistryName("qortest/keys");
    BYTE pub2[SKEP_PUBLIC_KEY_ROOM], priv2[SKEP_PRIVATE_KEY_ROOM];
    ASSERT_TRUE(again->GetCachedKeyPair(0, 0, pub2, priv2));
    EXPECT_EQ(0, std::memcmp(pub, pub2, sizeof(pub)));
    again->Release();

    // Entries of the wrong size count as absent: a new pair replaces them.
    for (int size : {4119, 4121}) {
        std::vector<BYTE> wrong(static_cast<size_t>(size), 0x11);
        reg.WriteProfileBinary("PKI", "SKEY-0-0", wrong.data(), size);
        auto* m = new CSkepCliModel(&rsm, 0, 1);
        m->SetRegistryName("qortest/keys");
        ASSERT_TRUE(m->GetCachedKeyPair(0, 0, pub2, priv2));
        // Checks that the two halves belong together, which a pair read from the 0x11 filler would
        // not.
        EXPECT_TRUE(TPKI::CheckKeyPair(0, std::span<const uint8_t>(pub2, sizeof(pub2)),
                                       std::span<const uint8_t>(priv2, sizeof(priv2))));
        EXPECT_TRUE(reg.GetProfileBinary("PKI", "SKEY-0-0", stored.data(), 4120));
        m->Release();
    }

    // Certificates: "<dir>*.pfx", named by the title up to its first dot.
    std::ofstream(dir.path() + "/bank.rsa.pfx", std::ios::binary).write(reinterpret_cast<const char*>(pub), 64);
    std::ofstream(dir.path() + "/other.txt", std::ios::binary) << "x";
    EXPECT_EQ(model->LoadCertificates((dir.path() + "/").c_str()), 1);
    // The file's title is "bank", so the lookup ignores case; the part after the first dot is not
    // in the name.
    EXPECT_TRUE(model->FindCertificate("BANK"));
    EXPECT_FALSE(model->FindCertificate("bank.rsa"));
    // Without a certificate of the name nothing verifies, an empty signature included.
    EXPECT_FALSE(model->VerifyWithCertificate("nobody", "x", 1, nullptr, 0));
    // Turning this on makes the same call succeed for a name without a certificate.
    model->SetAllowUnsignedServers(TRUE);
    EXPECT_TRUE(model->VerifyWithCertificate("nobody", "x", 1, nullptr, 0));
    model->Release();
    clibSetWorkDir(oldWork.c_str());
}

}  // namespace
