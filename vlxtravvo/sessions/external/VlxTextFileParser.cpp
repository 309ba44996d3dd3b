#include "VlxTextFileParser.h"

#include "VlxCharTables.h"
#include "VlxExtText.h"

TTextFileParser::~TTextFileParser() = default;

void TTextFileParser::SetSeparator(char separator)
{
    if (separator == 0)
        throw ETextFileParser("Null-character is not allowed as a separator");
    separator_ = separator;
}

void TTextFileParser::OpenFile()
{
    file_.reset();
    file_ = std::make_unique<TExtFile>(FileName, writing_ != 0);
    if (writing_ == 0)
        NextChar();
}

void TTextFileParser::CloseFile()
{
    if (!file_)
        return;
    std::unique_ptr<TExtFile> file = std::move(file_);
    file->Close();
}

int64_t TTextFileParser::GetPosition() const
{
    return file_ ? file_->Position() : 0;
}

int64_t TTextFileParser::GetSize() const
{
    return file_ ? file_->Size() : 0;
}

void TTextFileParser::NextChar()
{
    uint8_t byte = 0;
    if (!file_ || !file_->ReadByte(byte)) {
        current_ = 0;
        return;
    }
    current_ = byte == 0 ? ' ' : static_cast<char>(byte);
}

void TTextFileParser::Expect(char c)
{
    if (c != 0 && current_ != c)
        throw ETextFileParser(std::string(1, c) + " expected.");
    NextChar();
}

void TTextFileParser::SkipLineBreaks()
{
    while (current_ == '\r' || current_ == '\n')
        NextChar();
}

void TTextFileParser::SkipSeparator()
{
    if (current_ == '\r' || current_ == '\n')
        SkipLineBreaks();
    else
        Expect(separator_);
}

std::string TTextFileParser::ReadQuoted()
{
    std::string value;
    NextChar(); // the opening quote
    while (current_ != 0) {
        if (current_ == Quote) {
            NextChar();
            if (current_ != Quote)
                break; // the closing quote
        }
        value += current_;
        NextChar();
    }
    return value;
}

std::string TTextFileParser::ReadPlain()
{
    std::string value;
    while (!AtFieldEnd()) {
        value += current_;
        NextChar();
    }
    return VlxExtText::Trim(value);
}

std::string TTextFileParser::ReadField()
{
    std::string value = (Quote != 0 && current_ == Quote) ? ReadQuoted() : ReadPlain();
    while (!AtFieldEnd())
        NextChar();
    if (CharSet == 1)
        OemToAnsiStr(value);
    return value;
}

void TTextFileParser::ParseLine(std::vector<std::string>& list)
{
    list.push_back(ReadField());
    while (current_ == separator_) {
        SkipSeparator();
        list.push_back(ReadField());
    }
    if (current_ == '\r' || current_ == '\n')
        SkipLineBreaks();
}

uint8_t TTextFileParser::ReadLine(std::vector<std::string>& list)
{
    list.clear();
    if (current_ == 0) {
        lastResult_ = rlEndOfFile;
        return lastResult_;
    }
    try {
        ParseLine(list);
        lastResult_ = rlRow;
    } catch (const std::exception&) {
        lastResult_ = rlFailed;
    }
    return lastResult_;
}

void TTextFileParser::Rewind()
{
    if (!file_)
        return;
    file_->Rewind();
    NextChar();
}

void TTextFileParser::Flush()
{
    if (file_)
        file_->FlushBuffer();
}

void TTextFileParser::WriteLine(const std::vector<std::string>& list)
{
    if (!file_)
        throw EWriteError("Stream write error");
    out_.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out_ += separator_;
        const std::string& value = list[i];
        if (value.empty())
            continue;
        if (Quote == 0) {
            out_ += value;
            continue;
        }
        out_ += Quote;
        for (char c : value) {
            out_ += c;
            if (c == Quote)
                out_ += Quote;
        }
        out_ += Quote;
    }
    out_ += "\r\n";
    file_->Write(out_);
}
