// Byte streams over blob contents: wxImage loads a photo from an
// InputBlobStream and saves one into an OutputBlobStream.
#pragma once

#include <wx/stream.h>

#include <string>

// Reads the bytes of a string from the start; it does not seek.
class InputBlobStream : public wxInputStream {
public:
    InputBlobStream() = default;
    explicit InputBlobStream(std::string data) : m_data(std::move(data)) {}

    // The bytes to be read; fill them before the first read.
    std::string& Data() { return m_data; }

    size_t LastRead() const override { return m_lastRead; }
    bool Eof() const override { return m_position >= m_data.size(); }
    // wxInputStream::Read asks again while this is true; without it a short
    // read would end with an empty one and LastRead would answer 0.
    bool CanRead() const override { return !Eof(); }
    // The position while it lies inside the data, wxInvalidOffset at the end.
    wxFileOffset TellI() const override;

protected:
    size_t OnSysRead(void* buffer, size_t size) override;

private:
    std::string m_data;
    size_t m_position = 0;
    size_t m_lastRead = 0;
};

// Appends every byte written to a string.
class OutputBlobStream : public wxOutputStream {
public:
    const std::string& Data() const { return m_data; }

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override;

private:
    std::string m_data;
};
