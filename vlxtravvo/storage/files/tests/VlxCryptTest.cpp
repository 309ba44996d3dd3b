#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VlxCrypt.h"

using namespace std::string_literals;

namespace {

// Known answers made apart from this code with Debian's openssl, iconv and
// md5sum for the password "Geheim99":
//   K=$(printf 'Geheim99' | iconv -t UTF-16LE | md5sum | cut -c1-32)
//   IV=$(head -c16 /dev/zero | openssl enc -aes-128-ecb -K $K -nopad | xxd -p)
//   printf 'ABCD...' | openssl enc -aes-128-cbc -K $K -iv $IV -nopad | xxd -p
//   (Blowfish: -provider legacy -provider default -bf-ecb / -bf-cbc)
// A partial tail is the plain text XOR the ECB encryption of the last cipher
// block (of the IV when the buffer is shorter than a block).
const char16_t* const Password = u"Geheim99";

std::vector<uint8_t> Hex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

void ExpectKnownAnswer(TVlxEncryption& cipher, const std::string& plain, const std::string& hex)
{
    auto buffer = Bytes(plain);
    cipher.Encrypt(buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(buffer, Hex(hex)) << plain;
    cipher.Decrypt(buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(buffer, Bytes(plain)) << plain;
}

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 37 + 11);
    return v;
}

void ExpectRoundTrips(TVlxEncryption& cipher)
{
    for (size_t n = 0; n <= 40; ++n) {
        auto plain = Pattern(n);
        auto first = plain;
        cipher.Encrypt(first.data(), static_cast<int32_t>(n));
        if (n >= 4) {
            EXPECT_NE(first, plain) << n;
        }
        auto second = plain;
        cipher.Encrypt(second.data(), static_cast<int32_t>(n));
        EXPECT_EQ(first, second) << n;
        cipher.Decrypt(first.data(), static_cast<int32_t>(n));
        EXPECT_EQ(first, plain) << n;
    }
}

} // namespace

TEST(VlxCrypt, PasswordDigestIsMd5OfUtf16LE)
{
    uint8_t digest[16];
    VlxCrypt::PasswordDigest(Password, digest);
    EXPECT_EQ(std::vector<uint8_t>(digest, digest + 16), Hex("262f785933345dda765ec1af923eefdf"));
}

TEST(VlxCrypt, RijndaelKnownAnswers)
{
    TVlxRijndaelEncryption cipher(Password);
    EXPECT_EQ(cipher.BlockSize(), 16u);
    ExpectKnownAnswer(cipher, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJK",
                      "bc337d7da6a70d284ec62c3e9fd623ba68ef8dec0b18b34a80e2d385373959e890f7d4d92b");
    ExpectKnownAnswer(cipher, "ABCDE", "dcb03260aa");
    // The chaining starts from IV = E(0): a block equal to the IV enciphers to E(0) = IV.
    auto iv = Hex("2b180deadfdf5f9d9c3dba6ec6b31d45");
    auto block = iv;
    cipher.Encrypt(block.data(), 16);
    EXPECT_EQ(block, iv);
}

TEST(VlxCrypt, BlowfishKnownAnswers)
{
    TVlxBlowfishEncryption cipher(Password);
    EXPECT_EQ(cipher.BlockSize(), 8u);
    ExpectKnownAnswer(cipher, "ABCDEFGHIJKLM", "f2e63a31e3f25b55ad59699314");
    ExpectKnownAnswer(cipher, "ABCDE", "082d5a6029");
    auto iv = Hex("2ffc3183d2edd6bf");
    auto block = iv;
    cipher.Encrypt(block.data(), 8);
    EXPECT_EQ(block, iv);
}

TEST(VlxCrypt, EveryLengthRoundTripsInEveryCipher)
{
    TVlxBlowfishEncryption blowfish(Password);
    TVlxRijndaelEncryption rijndael(Password);
    TVlxFastEncryption fast(VlxCrypt::PasswordKey(Password));
    ExpectRoundTrips(blowfish);
    ExpectRoundTrips(rijndael);
    ExpectRoundTrips(fast);
}

TEST(VlxCrypt, FastScramblerDependsOnKeyAndPosition)
{
    TVlxFastEncryption a(1), b(2);
    std::vector<uint8_t> x(16, 'x'), y(16, 'x');
    a.Encrypt(x.data(), 16);
    b.Encrypt(y.data(), 16);
    EXPECT_NE(x, y);
    // Equal bytes at different positions do not encipher alike.
    EXPECT_NE(std::vector<uint8_t>(x.begin(), x.begin() + 8), std::vector<uint8_t>(x.begin() + 8, x.end()));
    EXPECT_NE(VlxCrypt::PasswordKey(u"ab"), VlxCrypt::PasswordKey(u"ba"));
    EXPECT_EQ(VlxCrypt::PasswordKey(u"ab"), VlxCrypt::PasswordKey(u"ab"));
}

TEST(VlxCrypt, ScrambleTextUndoesItself)
{
    std::string text = "SECRET\0PW"s;
    std::string scrambled = text;
    VlxCrypt::ScrambleText(scrambled);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_NE(scrambled, text);
    VlxCrypt::ScrambleText(scrambled);
    EXPECT_EQ(scrambled, text);
}

TEST(VlxCrypt, NoEncryptionLeavesBytes)
{
    TVlxNoEncryption none;
    auto buffer = Bytes("unchanged");
    none.Encrypt(buffer.data(), 9);
    EXPECT_EQ(buffer, Bytes("unchanged"));
    none.Decrypt(buffer.data(), 9);
    EXPECT_EQ(buffer, Bytes("unchanged"));
}

TEST(VlxCrypt, ModesAndPasswords)
{
    std::u16string access, code;
    EXPECT_TRUE(VlxCrypt::SplitClassicPassword(u"a;b;123", access, code));
    EXPECT_EQ(access, u"a;b");
    EXPECT_EQ(code, u"123");
    EXPECT_FALSE(VlxCrypt::SplitClassicPassword(u"plain", access, code));

    EXPECT_NE(dynamic_cast<TVlxNoEncryption*>(VlxCrypt::CreateEncryption(temNone, u"").get()), nullptr);
    for (uint8_t mode = temProtection; mode <= temRijndael; ++mode)
        EXPECT_EQ(VlxCrypt::CreateEncryption(mode, u""), nullptr) << int(mode);
    EXPECT_NE(dynamic_cast<TVlxNoEncryption*>(VlxCrypt::CreateEncryption(temProtection, u"pw").get()),
              nullptr);
    EXPECT_EQ(VlxCrypt::CreateEncryption(temClassic, u"noCode"), nullptr);
    EXPECT_EQ(VlxCrypt::CreateEncryption(temClassic, u"pw;"), nullptr);
    EXPECT_EQ(VlxCrypt::CreateEncryption(temClassic, u"pw;12x"), nullptr);
    EXPECT_EQ(VlxCrypt::CreateEncryption(9, u"pw"), nullptr);
    EXPECT_NE(dynamic_cast<TVlxBlowfishEncryption*>(VlxCrypt::CreateEncryption(temBlowfish, u"pw").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TVlxRijndaelEncryption*>(VlxCrypt::CreateEncryption(temRijndael, u"pw").get()),
              nullptr);

    // Mode 3 keys the scrambler with the code part after the last ";" alone.
    auto classic = VlxCrypt::CreateEncryption(temClassic, u"x;y;4711");
    auto other = VlxCrypt::CreateEncryption(temClassic, u"other;4711");
    TVlxFastEncryption byCode(VlxCrypt::PasswordKey(u"4711"));
    std::vector<uint8_t> a(20, 'a'), b(20, 'a'), c(20, 'a');
    classic->Encrypt(a.data(), 20);
    other->Encrypt(b.data(), 20);
    byCode.Encrypt(c.data(), 20);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, c);
    // Mode 4 keys it with the whole password.
    auto fast = VlxCrypt::CreateEncryption(temFast, u"x;y;4711");
    std::vector<uint8_t> d(20, 'a');
    fast->Encrypt(d.data(), 20);
    EXPECT_NE(d, c);
}
