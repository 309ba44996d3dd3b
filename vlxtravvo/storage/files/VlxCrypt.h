// Encryption of table files.  Every object enciphers a buffer in place and
// keeps its length, so files keep their fixed-size units where they stand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SysObject.h"

class TVlxEncryption : public TObject {
public:
    virtual void Encrypt(void* buffer, int32_t length) = 0;
    virtual void Decrypt(void* buffer, int32_t length) = 0;
};

// Leaves the bytes as they are (tables in clear or only checked by password).
class TVlxNoEncryption : public TVlxEncryption {
public:
    void Encrypt(void* buffer, int32_t length) override;
    void Decrypt(void* buffer, int32_t length) override;
};

// The engine's own keyed byte scrambler.
class TVlxFastEncryption : public TVlxEncryption {
public:
    explicit TVlxFastEncryption(uint32_t key);
    void Encrypt(void* buffer, int32_t length) override;
    void Decrypt(void* buffer, int32_t length) override;

private:
    uint32_t key_;
};

// A block cipher in CBC mode, keyed with the MD5 digest of the password's
// UTF-16LE code units.  Every buffer starts again from the initialisation
// vector, the encryption of an all-zero block; a final partial block is
// combined with the encryption of the last chaining value.
class TVlxDCPEncryption : public TVlxEncryption {
public:
    ~TVlxDCPEncryption() override;
    void Encrypt(void* buffer, int32_t length) override;
    void Decrypt(void* buffer, int32_t length) override;
    size_t BlockSize() const;

    struct Cipher; // the keyed cipher, private to the implementation

protected:
    explicit TVlxDCPEncryption(std::unique_ptr<Cipher> cipher);

private:
    std::unique_ptr<Cipher> cipher_;
    uint8_t iv_[16] = {};
};

class TVlxBlowfishEncryption : public TVlxDCPEncryption {
public:
    explicit TVlxBlowfishEncryption(const std::u16string& password);
};

class TVlxRijndaelEncryption : public TVlxDCPEncryption {
public:
    explicit TVlxRijndaelEncryption(const std::u16string& password);
};

// Encryption modes of a table.
enum TVlxEncryptionMode : uint8_t {
    temNone = 1,
    temProtection = 2,
    temClassic = 3,
    temFast = 4,
    temBlowfish = 5,
    temRijndael = 6,
};

namespace VlxCrypt {

// The 32-bit key of the fast scrambler, from every code unit of the key text.
uint32_t PasswordKey(const std::u16string& keyText);

// A length-preserving transform of an 8-bit text that undoes itself.
void ScrambleText(std::string& text);

// The 16-byte MD5 digest of the password's UTF-16LE code units.
void PasswordDigest(const std::u16string& password, uint8_t digest[16]);

// Splits a classic password "access;code" at its last ";".  False when it
// has no ";".
bool SplitClassicPassword(const std::u16string& password, std::u16string& access, std::u16string& code);

// The encryption object of a mode and password; nullptr when the password
// does not fit the mode (empty, or a classic password without a numeric code
// part), which the caller reports as error 186 or 38.
std::unique_ptr<TVlxEncryption> CreateEncryption(uint8_t mode, const std::u16string& password);

} // namespace VlxCrypt
