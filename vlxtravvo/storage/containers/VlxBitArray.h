// TVlxBitArray: the engine's set of record numbers and similar flags, one bit
// per position (bit i is bit i mod 8 of byte i div 8).  The bytes are owned
// and may grow, or lie in memory that belongs to the caller.  Sixteen
// process-wide slots keep saved copies for the engine language.
#pragma once

#include "SysObject.h"

#include <cstdint>

class TVlxBitArray : public TObject {
public:
    // Owns (bitCount + 7) div 8 zeroed bytes.
    TVlxBitArray(int32_t bitCount, bool growable);
    // Over the caller's memory of (highestBit + 8) div 8 bytes: not growable,
    // not freed.
    static TVlxBitArray* CreateExternal(int32_t highestBit, void* memory);
    ~TVlxBitArray() override;
    TVlxBitArray(const TVlxBitArray&) = delete;
    TVlxBitArray& operator=(const TVlxBitArray&) = delete;

    // A growable array grows first when i is at or beyond its bit count; an
    // array that cannot grow refuses such a position (EListError).
    void SetBit(int32_t i);
    void ClearBit(int32_t i);
    // False for positions beyond the bytes.
    bool TestBit(int32_t i) const;
    bool GetBit(int32_t i) const { return TestBit(i); }
    // Every bit below the bit count set; the rest of the last byte clear.
    void SetAll();
    void ClearAll();
    int32_t CountSet() const;

    int32_t GetBitCount() const { return bitCount_; }
    int32_t GetByteCount() const { return byteCount_; }
    bool IsGrowable() const { return growable_; }
    bool IsExternal() const { return external_; }
    const uint8_t* GetBytes() const { return bytes_; }
    uint8_t* GetBytes() { return bytes_; }

    // Class operations over the shorter byte count; bytes of a beyond b's
    // byte count stay as they are.
    static void And(TVlxBitArray& a, const TVlxBitArray& b);
    static void Or(TVlxBitArray& a, const TVlxBitArray& b);
    static void AndNot(TVlxBitArray& a, const TVlxBitArray& b);
    static void Copy(TVlxBitArray& a, const TVlxBitArray& b);

    // Saves a copy in slot (taken modulo 16), replacing the slot's copy.
    void Store(int32_t slot) const;
    // Copies a stored slot (0..15) back over the shorter byte count; a slot
    // out of range raises EListError, one never stored EkxPreconditionFailed.
    void Restore(int32_t slot);

private:
    TVlxBitArray() = default;
    void Grow(int32_t i);
    void CheckPosition(int32_t i);

    bool growable_ = false;
    int32_t bitCount_ = 0;
    uint8_t* bytes_ = nullptr;
    int32_t byteCount_ = 0;
    bool external_ = false;
};
