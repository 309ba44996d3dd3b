// Reads and writes the rows of a delimited text file, byte by byte.
//
// Reading grammar:
//   row     = field { separator field } [ run of CR and LF ]
//   field   = quoted | plain, then everything up to the next separator, CR,
//             LF or the end of the file is skipped
//   quoted  = quote { character | quote quote } [ quote ]: separators and
//             line breaks inside belong to the value, which is not trimmed;
//             a missing closing quote takes the rest of the file
//   plain   = characters up to a separator, CR, LF or the end, trimmed of
//             blanks and control characters at both ends
// A byte 0 in the file reads as a blank.  An empty line yields no row,
// except at the very start of the file (a row of one empty value).  With
// the OEM character set every field is converted to ANSI.
//
// Writing: the values with the separator between them, each non-empty value
// between quote characters (inner quote characters doubled) when a quote
// character is set; an empty value is written as nothing; CR LF ends the
// row.  No character set conversion happens here.
//
// Calls VlxExtFile (the buffered file) and the OEM tables of the storage.
#pragma once

#include "SysExceptions.h"
#include "SysObject.h"
#include "VlxExtFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

VLX_DECLARE_EXCEPTION(ETextFileParser, Exception);

class TTextFileParser : public TObject {
public:
    // ReadLine's results.
    enum : uint8_t { rlRow = 0, rlEndOfFile = 1, rlFailed = 255 };

    explicit TTextFileParser(int32_t writing) : writing_(writing) {}
    ~TTextFileParser() override;
    TTextFileParser(const TTextFileParser&) = delete;
    TTextFileParser& operator=(const TTextFileParser&) = delete;

    std::string FileName;
    // 0 for none.
    char Quote = 0;
    // 1 OEM, anything else ANSI.
    uint8_t CharSet = 0;

    // Raises ETextFileParser "Null-character is not allowed as a separator"
    // for 0.
    void SetSeparator(char separator);
    char Separator() const { return separator_; }

    // Writing: creates the file anew (an existing one is replaced); reading:
    // opens it exclusively and reads the first character.  Raises the file
    // stream's exception.
    void OpenFile();
    // Reading, right after OpenFile: whether the file is UTF-8 text, that is
    // it starts with the byte-order mark EF BB BF, or all its bytes are
    // well-formed UTF-8 and some of them a sequence of several bytes.  Reads
    // the whole file once; a mark found is passed over from then on (also
    // by Rewind).  A file that cannot be read to its end is not UTF-8 (its
    // rows report the failure).
    bool DetectUtf8();
    // Writes what is buffered and releases the file; raises when the last
    // bytes cannot be written (the file is released all the same).
    void CloseFile();
    // Releases the file; a file being written is deleted and the file of
    // its name stays as it was.
    void AbandonFile();
    bool IsOpen() const { return file_ != nullptr; }

    int64_t GetPosition() const;
    int64_t GetSize() const;

    // Empties the list; rlEndOfFile at the end of the file, else parses one
    // row into the list: rlRow, or rlFailed when reading it raised (the list
    // keeps what was read).  The result is kept as LastResult.  The list's
    // strings keep their memory from row to row.
    uint8_t ReadLine(std::vector<std::string>& list);
    uint8_t LastResult() const { return lastResult_; }
    // Back to the first character of the file.
    void Rewind();
    // Writing: what is buffered goes to the file.
    void Flush();
    void WriteLine(const std::vector<std::string>& list);

private:
    // The next byte of the file as the current character (0 at the end).
    void NextChar()
    {
        uint8_t byte = 0;
        if (!file_ || !file_->ReadByte(byte)) {
            current_ = 0;
            return;
        }
        current_ = byte == 0 ? ' ' : static_cast<char>(byte);
    }
    void Expect(char c);
    void SkipLineBreaks();
    void SkipSeparator();
    // Appends the bytes that follow the current character in the file's
    // buffer up to (not including) the first one the stop test holds for
    // (a byte 0 as a blank), and hands them out; the current character
    // stays as it is.
    template <typename Stop> void TakeRun(std::string& value, Stop stop);
    // TakeRun up to the first stop byte.
    void TakeRunTo(std::string& value, char stop);
    // The n bytes into the value (a byte 0 as a blank), handed out; bytes:
    // the buffer's unread bytes (TExtFile::Unread).
    void TakeBytes(std::string& value, const uint8_t* bytes, size_t n);
    void ReadQuoted(std::string& value);
    void ReadPlain(std::string& value);
    void ReadField(std::string& value);
    // The fields of the row into the list's first entries (their memory
    // kept); count: how many were read whole.
    void ParseLine(std::vector<std::string>& list, size_t& count);
    bool AtFieldEnd() const
    {
        return current_ == separator_ || current_ == '\r' || current_ == '\n' || current_ == 0;
    }
    // Appends the value to out_, between quote characters when one is set.
    void AppendValue(const std::string& value);

    // Reads the first character, past a byte-order mark to be passed over.
    void StartReading();

    int32_t writing_;
    bool skipByteOrderMark_ = false;
    char separator_ = ',';
    // 0 at the end of the file.
    char current_ = 0;
    uint8_t lastResult_ = rlRow;
    // Reading: the file holds no byte 0 from the last search's start (at or
    // before the unread bytes) up to this position.
    int64_t zeroFreeEnd_ = 0;
    std::unique_ptr<TExtFile> file_;
    std::string out_;
};
