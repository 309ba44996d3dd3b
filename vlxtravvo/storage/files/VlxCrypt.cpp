// Table encryption: the scrambler of the engine and the block ciphers.
#include "VlxCrypt.h"

#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/memxor.h>

#include <cstring>

// ---------------------------------------------------------------------------
// No encryption

void TVlxNoEncryption::Encrypt(void*, int32_t) {}
void TVlxNoEncryption::Decrypt(void*, int32_t) {}

// ---------------------------------------------------------------------------
// The engine's scrambler: each byte is combined with a key stream byte and the
// previous output byte, so a byte's form depends on its key, its position and
// everything before it.  These constants are part of the file format.

namespace {

// A 32-bit xorshift generator. Each of its three steps can be inverted, so a state that starts
// nonzero never becomes zero.
class KeyStream {
public:
    explicit KeyStream(uint32_t key) : state_(key ^ 0xA5C3E1F7u)
    {
        // Zero is the one state the shifts cannot leave: the key 0xA5C3E1F7 would yield zero bytes
        // without end.
        if (state_ == 0)
            state_ = 0x6D2B79F5u;
    }
    uint8_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint32_t state_;
};

} // namespace

TVlxFastEncryption::TVlxFastEncryption(uint32_t key) : key_(key) {}

// The addition chains the bytes. With previous 0x10 and k 0x5A, the byte 0x41 becomes 0x41 ^ 0x5A
// = 0x1B, then 0x1B + 0x10 = 0x2B, which is also the next previous. The stream restarts at each
// call, so a buffer must be deciphered from the same start as it was enciphered.
void TVlxFastEncryption::Encrypt(void* buffer, int32_t length)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    KeyStream stream(key_);
    // The chain starts from the low byte of the key, for instance 0x78 for 0x12345678. Decrypt
    // must start from the same value.
    uint8_t previous = static_cast<uint8_t>(key_);
    for (int32_t i = 0; i < length; ++i) {
        uint8_t k = stream.Next();
        bytes[i] = static_cast<uint8_t>((bytes[i] ^ k) + previous);
        previous = bytes[i];
    }
}

void TVlxFastEncryption::Decrypt(void* buffer, int32_t length)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    KeyStream stream(key_);
    uint8_t previous = static_cast<uint8_t>(key_);
    for (int32_t i = 0; i < length; ++i) {
        uint8_t k = stream.Next();
        // Kept before the byte is overwritten in place, since the next step chains on the cipher
        // byte and not on the plain one.
        uint8_t cipher = bytes[i];
        // Undoes the steps of Encrypt in reverse order. The subtraction wraps modulo 256 as the
        // addition did: 0x05 - 0x10 gives 0xF5.
        bytes[i] = static_cast<uint8_t>(static_cast<uint8_t>(cipher - previous) ^ k);
        previous = cipher;
    }
}

// ---------------------------------------------------------------------------
// Block ciphers

struct TVlxDCPEncryption::Cipher {
    virtual ~Cipher() = default;
    size_t blockSize = 0;
    // Both pointers have the signature that nettle's CBC functions call, with the context as an
    // untyped pointer.
    nettle_cipher_func* encrypt = nullptr;
    nettle_cipher_func* decrypt = nullptr;
    // There are two contexts because AES uses a different key schedule for each direction, while
    // Blowfish answers the same one twice.
    virtual const void* EncryptContext() const = 0;
    virtual const void* DecryptContext() const = 0;
};

namespace {

// Gives the typed nettle function the untyped context parameter the CBC code expects. Calling it
// through a cast function pointer instead would be undefined behaviour.
void BlowfishEncryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    blowfish_encrypt(static_cast<const blowfish_ctx*>(ctx), length, dst, src);
}
void BlowfishDecryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    blowfish_decrypt(static_cast<const blowfish_ctx*>(ctx), length, dst, src);
}
void AesEncryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}
void AesDecryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    aes128_decrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}

// Works on blocks of 8 bytes, so only the first half of the 16-byte chaining buffers is used.
struct BlowfishCipher : TVlxDCPEncryption::Cipher {
    blowfish_ctx ctx {};
    explicit BlowfishCipher(const uint8_t key[16])
    {
        blockSize = BLOWFISH_BLOCK_SIZE;
        encrypt = &BlowfishEncryptBlocks;
        decrypt = &BlowfishDecryptBlocks;
        // The answer only flags a weak key; the schedule is complete either way,
        // and the format knows no such refusal.
        (void)blowfish_set_key(&ctx, 16, key);
    }
    const void* EncryptContext() const override { return &ctx; }
    const void* DecryptContext() const override { return &ctx; }
};

// AES with a 128-bit key and blocks of 16 bytes, which fill the chaining buffers completely.
struct RijndaelCipher : TVlxDCPEncryption::Cipher {
    aes128_ctx encryptCtx {};
    aes128_ctx decryptCtx {};
    explicit RijndaelCipher(const uint8_t key[16])
    {
        blockSize = AES_BLOCK_SIZE;
        encrypt = &AesEncryptBlocks;
        decrypt = &AesDecryptBlocks;
        aes128_set_encrypt_key(&encryptCtx, key);
        aes128_set_decrypt_key(&decryptCtx, key);
    }
    const void* EncryptContext() const override { return &encryptCtx; }
    const void* DecryptContext() const override { return &decryptCtx; }
};

// The digest is 16 bytes whatever the password's length, which is just the key size both cipher
// constructors read.
template <class C> std::unique_ptr<C> MakeCipher(const std::u16string& password)
{
    uint8_t key[MD5_DIGEST_SIZE];
    VlxCrypt::PasswordDigest(password, key);
    return std::make_unique<C>(key);
}

} // namespace

// Needs a cipher that is already keyed and whose block is no larger than iv_. With Blowfish, bytes
// 8 to 15 of iv_ stay zero and are not read.
TVlxDCPEncryption::TVlxDCPEncryption(std::unique_ptr<Cipher> cipher) : cipher_(std::move(cipher))
{
    uint8_t zero[sizeof iv_] = {};
    cipher_->encrypt(cipher_->EncryptContext(), cipher_->blockSize, iv_, zero);
}

// Defined here, where Cipher is a complete type, because the unique_ptr must be able to delete it.
TVlxDCPEncryption::~TVlxDCPEncryption() = default;

size_t TVlxDCPEncryption::BlockSize() const
{
    return cipher_->blockSize;
}

void TVlxDCPEncryption::Encrypt(void* buffer, int32_t length)
{
    // A negative length would turn into a huge size_t in the casts below.
    if (length <= 0)
        return;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const size_t bs = cipher_->blockSize;
    // Rounds down to whole blocks: 20 bytes give 16 with either cipher and leave a tail of 4.
    const size_t full = static_cast<size_t>(length) / bs * bs;
    // cbc_encrypt advances the vector it is given. A copy keeps iv_ unchanged, so that each buffer
    // can be deciphered without the ones before it.
    uint8_t chain[sizeof iv_];
    std::memcpy(chain, iv_, bs);
    if (full > 0)
        cbc_encrypt(cipher_->EncryptContext(), cipher_->encrypt, bs, chain, full, bytes, bytes);
    if (full < static_cast<size_t>(length)) {
        uint8_t pad[sizeof iv_];
        // The chain is now the last cipher block, or still the initialisation vector when the
        // buffer is shorter than one block.
        cipher_->encrypt(cipher_->EncryptContext(), bs, pad, chain);
        memxor(bytes + full, pad, static_cast<size_t>(length) - full);
    }
}

void TVlxDCPEncryption::Decrypt(void* buffer, int32_t length)
{
    if (length <= 0)
        return;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const size_t bs = cipher_->blockSize;
    const size_t full = static_cast<size_t>(length) / bs * bs;
    uint8_t chain[sizeof iv_];
    std::memcpy(chain, iv_, bs);
    // Afterwards the chain holds the last full cipher block, as when enciphering.
    if (full > 0)
        cbc_decrypt(cipher_->DecryptContext(), cipher_->decrypt, bs, chain, full, bytes, bytes);
    if (full < static_cast<size_t>(length)) {
        uint8_t pad[sizeof iv_];
        // The tail was only XORed with a pad, so the same pad is needed again. That is why
        // deciphering also calls the encrypt direction here.
        cipher_->encrypt(cipher_->EncryptContext(), bs, pad, chain);
        memxor(bytes + full, pad, static_cast<size_t>(length) - full);
    }
}

TVlxBlowfishEncryption::TVlxBlowfishEncryption(const std::u16string& password)
    : TVlxDCPEncryption(MakeCipher<BlowfishCipher>(password))
{
}

TVlxRijndaelEncryption::TVlxRijndaelEncryption(const std::u16string& password)
    : TVlxDCPEncryption(MakeCipher<RijndaelCipher>(password))
{
}

// ---------------------------------------------------------------------------
// Keys and passwords

namespace VlxCrypt {

uint32_t PasswordKey(const std::u16string& keyText)
{
    // FNV-1a over the code units, low byte first, then a final avalanche.
    uint32_t hash = 2166136261u;
    // Both bytes are hashed even when the high one is zero: "A" contributes 0x41 and then 0x00.
    for (char16_t unit : keyText) {
        hash = (hash ^ static_cast<uint8_t>(unit & 0xFF)) * 16777619u;
        hash = (hash ^ static_cast<uint8_t>(unit >> 8)) * 16777619u;
    }
    // Folds high bits into the low ones, which matters as the low byte also starts the scrambler's
    // chain. Each step is invertible, so different hashes stay different.
    hash ^= hash >> 16;
    hash *= 0x7FEB352Du;
    hash ^= hash >> 15;
    return hash;
}

void ScrambleText(std::string& text)
{
    // The mask depends on the position alone: 0xA7, 0xC4, 0xE1 and so on, repeating after 256
    // bytes.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ static_cast<uint8_t>(0xA7 + 29 * i));
}

void PasswordDigest(const std::u16string& password, uint8_t digest[16])
{
    md5_ctx ctx;
    md5_init(&ctx);
    for (char16_t unit : password) {
        // Splitting the unit by hand fixes the byte order, so the digest is the same on any host.
        const uint8_t bytes[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
        md5_update(&ctx, 2, bytes);
    }
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
}

bool SplitClassicPassword(const std::u16string& password, std::u16string& access, std::u16string& code)
{
    // Searching from the end lets the access part contain semicolons: "a;b;12" gives "a;b" and
    // "12". "abc;" succeeds with an empty code, which CreateEncryption refuses.
    size_t split = password.rfind(u';');
    if (split == std::u16string::npos)
        return false;
    access = password.substr(0, split);
    code = password.substr(split + 1);
    return true;
}

std::unique_ptr<TVlxEncryption> CreateEncryption(uint8_t mode, const std::u16string& password)
{
    if (mode == temNone)
        return std::make_unique<TVlxNoEncryption>();
    // Comes after the temNone case, the only mode that accepts an empty password.
    if (password.empty())
        return nullptr;
    switch (mode) {
    case temProtection:
        return std::make_unique<TVlxNoEncryption>();
    case temClassic: {
        std::u16string access, code;
        if (!SplitClassicPassword(password, access, code) || code.empty())
            return nullptr;
        for (char16_t c : code)
            if (c < u'0' || c > u'9')
                return nullptr;
        // The key comes from the code part alone, hashed as text: "x;42" and "y;42" share a key,
        // while "x;042" has another.
        return std::make_unique<TVlxFastEncryption>(PasswordKey(code));
    }
    case temFast:
        return std::make_unique<TVlxFastEncryption>(PasswordKey(password));
    case temBlowfish:
        return std::make_unique<TVlxBlowfishEncryption>(password);
    case temRijndael:
        return std::make_unique<TVlxRijndaelEncryption>(password);
    // An unknown mode gives the same nullptr as an unfitting password.
    default:
        return nullptr;
    }
}

} // namespace VlxCrypt
