// Builders of the parameter buffers of the client API (transaction, database
// and service parameter buffers) and the reader of information replies.
#pragma once

#include <cstdint>
#include <string>

namespace dbc_internals {

// Bytes built so far; grows in steps of 128 bytes.  Texts whose length does
// not fit their length field, and buffers longer than the client API's
// 16-bit length, are refused before anything is written.
class ParameterBuffer {
public:
    ParameterBuffer(const ParameterBuffer&) = delete;
    ParameterBuffer& operator=(const ParameterBuffer&) = delete;
    ~ParameterBuffer() { delete[] buffer; }

    const char* Buffer() const { return buffer; }
    int Size() const { return size; }
    int Alloc() const { return alloc; }

protected:
    // versionByte 0: no version byte is written first.
    ParameterBuffer(char versionByte, int limit) : version(versionByte), maxSize(limit) {}
    void Grow(int n, const char* context);
    void Put(char byte) { buffer[size++] = byte; }
    void PutBytes(const void* bytes, int n);
    void PutInt(int32_t value, int n);

private:
    char* buffer = nullptr;
    int size = 0;
    int alloc = 0;
    char version;
    int maxSize;
};

class TPB : public ParameterBuffer {
public:
    TPB() : ParameterBuffer(3, 32767) {}
    void AddItem(char item);
    void AddName(const std::string& text);
};

class DPB : public ParameterBuffer {
public:
    DPB() : ParameterBuffer(1, 32767) {}
    void AddText(char item, const char* text);
    void AddInt16(char item, int16_t value);
    void AddFlag(char item, bool value);
    void AddByte(char item, char value);
};

class SPB : public ParameterBuffer {
public:
    SPB() : ParameterBuffer(0, 65535) {}
    void AddItem(char item);
    void AddString(char item, int width, const char* text);
    void AddByte(char item, char value);
    void AddInt32(char item, int32_t value);
};

// A reply area for an information request: clumps of item byte, 2-byte
// length and value, ended by item 1.  Every read stays inside the area: a
// walk that runs off it counts as "item absent".
class RB {
public:
    RB() : RB(1024) {}
    explicit RB(int capacity);
    ~RB() { delete[] buffer; }
    RB(const RB&) = delete;
    RB& operator=(const RB&) = delete;

    void Clear();
    char* Buffer() { return buffer; }
    int Size() const { return size; }

    const char* Locate(char item) const;
    const char* Locate(char item, char subItem) const;
    int GetValue(char item) const;
    int GetValue(char item, char subItem) const;
    int GetCountValue(char item) const;
    bool GetBool(char item) const;
    int GetString(char item, std::string& out) const;

private:
    // Length of the clump at p, or -1 when its header or value leaves the area.
    int ClumpLength(const char* p) const;
    int Decode(const char* p, int length) const;

    char* buffer;
    int size;
};

} // namespace dbc_internals
