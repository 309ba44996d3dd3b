/*
 * Splits a delimited text file into rows of fields and writes rows back. Reading keeps one
 * character of lookahead: current_ has already been taken from the file, 0 in it means the end,
 * and the unread bytes begin right after it. ReadLine drives ParseLine, which has ReadField take
 * the fields; long stretches are copied straight from the file's buffer, and NextChar carries on
 * past its edge. Code that moves the file back to its start must also reset zeroFreeEnd_ and load
 * current_ again. WriteLine builds a whole line in out_ and writes it in one call.
 */
#include "VlxTextFileParser.h"

#include "VlxCharTables.h"
#include "VlxExtText.h"

#include <cstring>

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
    zeroFreeEnd_ = 0;
    skipByteOrderMark_ = false;
    if (writing_ == 0)
        NextChar();
}

void TTextFileParser::StartReading()
{
    NextChar();
    // The call above loaded the first byte of the mark, so three more are needed to pass the other
    // two and load the first character of the text.
    if (skipByteOrderMark_) {
        NextChar();
        NextChar();
        NextChar();
    }
}

// Decides by the mark, or else by checking the whole file: one malformed sequence, or one cut off
// at the end, rules UTF-8 out. Pure ASCII gives false. The bytes C3 A4 pass as a sequence of two,
// while E4 followed by a letter fails, since a continuation byte must lie in 80 to BF.
bool TTextFileParser::DetectUtf8()
{
    if (!file_ || writing_ != 0)
        return false;
    file_->Rewind();
    uint8_t mark[3] = {0, 0, 0};
    skipByteOrderMark_ = file_->ReadByte(mark[0]) && file_->ReadByte(mark[1]) && file_->ReadByte(mark[2])
        && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF;
    file_->Rewind();
    bool valid = true;
    bool multiByte = false;
    if (!skipByteOrderMark_) {
        // Bytes still expected of the sequence begun, and the range the
        // next one must lie in.
        int pending = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        auto take = [&](uint8_t b) {
            if (pending > 0) {
                if (b < low || b > high)
                    valid = false;
                low = 0x80;
                high = 0xBF;
                --pending;
                return;
            }
            if (b < 0x80)
                return;
            multiByte = true;
            // The limits on the second byte keep out what UTF-8 forbids: needlessly long forms
            // after E0 and F0, surrogates after ED, and values above 10FFFF after F4. They hold
            // for that one byte, after which the full range applies again.
            if (b >= 0xC2 && b <= 0xDF)
                pending = 1;
            else if (b == 0xE0)
                pending = 2, low = 0xA0;
            else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
                pending = 2;
            else if (b == 0xED)
                pending = 2, high = 0x9F;
            else if (b == 0xF0)
                pending = 3, low = 0x90;
            else if (b >= 0xF1 && b <= 0xF3)
                pending = 3;
            else if (b == 0xF4)
                pending = 3, high = 0x8F;
            else
                valid = false;
        };
        try {
            while (valid) {
                size_t available = 0;
                const uint8_t* bytes = file_->Unread(available);
                if (available == 0) {
                    // The buffer has nothing unread, so a single byte is read to move past its
                    // edge or to meet the end of the file.
                    uint8_t byte = 0;
                    if (!file_->ReadByte(byte))
                        break;
                    take(byte);
                    continue;
                }
                for (size_t i = 0; i < available && valid; ++i)
                    take(bytes[i]);
                file_->Consume(available);
            }
        } catch (const Exception&) {
            // The row that holds the bytes that cannot be read reports it.
            valid = false;
        }
        valid = valid && pending == 0;
        file_->Rewind();
    }
    zeroFreeEnd_ = 0;
    StartReading();
    return skipByteOrderMark_ || (valid && multiByte);
}

void TTextFileParser::CloseFile()
{
    if (!file_)
        return;
    std::unique_ptr<TExtFile> file = std::move(file_);
    file->Close();
}

void TTextFileParser::AbandonFile()
{
    if (!file_)
        return;
    std::unique_ptr<TExtFile> file = std::move(file_);
    file->Abandon();
}

int64_t TTextFileParser::GetPosition() const
{
    return file_ ? file_->Position() : 0;
}

int64_t TTextFileParser::GetSize() const
{
    return file_ ? file_->Size() : 0;
}

void TTextFileParser::Expect(char c)
{
    if (c != 0 && current_ != c)
        throw ETextFileParser(std::string(1, c) + " expected.");
    NextChar();
}

void TTextFileParser::SkipLineBreaks()
{
    // Takes a whole run of breaks, so empty lines between two rows give no rows of their own.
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

// Takes what the buffer holds up to the stop character and leaves that character unread. The run
// may also end at the buffer's edge; the caller's loop then goes on with NextChar.
template <typename Stop> void TTextFileParser::TakeRun(std::string& value, Stop stop)
{
    size_t available = 0;
    const uint8_t* bytes = file_->Unread(available);
    size_t n = 0;
    while (n < available && !stop(static_cast<char>(bytes[n])))
        ++n;
    TakeBytes(value, bytes, n);
}

void TTextFileParser::TakeRunTo(std::string& value, char stop)
{
    size_t available = 0;
    const uint8_t* bytes = file_->Unread(available);
    const void* found = std::memchr(bytes, static_cast<unsigned char>(stop), available);
    TakeBytes(value, bytes, found == nullptr ? available : static_cast<const uint8_t*>(found) - bytes);
}

void TTextFileParser::TakeBytes(std::string& value, const uint8_t* bytes, size_t n)
{
    if (n == 0)
        return;
    const size_t from = value.size();
    value.append(reinterpret_cast<const char*>(bytes), n);
    // A byte 0 reads as a blank.  The buffer's unread bytes are searched for
    // one up to the first found, once: the runs before it need no search.
    const int64_t at = file_->Position();
    const int64_t end = at + static_cast<int64_t>(n);
    // For example, a run of 10 bytes at position 100 with the next byte 0 at 130 sets zeroFreeEnd_
    // to 130, and later runs that end at or before 130 skip the search.
    if (end > zeroFreeEnd_) {
        size_t available = 0;
        file_->Unread(available);
        const void* zero = std::memchr(bytes, 0, available);
        zeroFreeEnd_ = at + (zero == nullptr ? static_cast<int64_t>(available)
                                             : static_cast<const uint8_t*>(zero) - bytes);
    }
    file_->Consume(n);
    if (end <= zeroFreeEnd_)
        return;
    char* rest = value.data() + from;
    size_t left = n;
    while (left > 0) {
        char* zero = static_cast<char*>(std::memchr(rest, 0, left));
        if (zero == nullptr)
            break;
        *zero = ' ';
        left -= static_cast<size_t>(zero + 1 - rest);
        rest = zero + 1;
    }
}

void TTextFileParser::ReadQuoted(std::string& value)
{
    const char quote = Quote;
    // The runs between quote characters in the buffer are taken in one
    // piece each: a doubled quote as one quote, and the closing quote when a
    // character other than a quote follows it there.  What the buffer does
    // not settle goes on in the loop below.  (A blank quote is left to the
    // loop, where a byte 0 reads as that quote.)
    while (quote != ' ') {
        size_t available = 0;
        const uint8_t* bytes = file_->Unread(available);
        const void* found = std::memchr(bytes, static_cast<unsigned char>(quote), available);
        if (found == nullptr)
            break;
        const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes);
        // Whether this quote closes the value depends on the byte after it, which the buffer does
        // not hold.
        if (n + 1 >= available)
            break;
        // With "a""b", the first pass takes a and one quote, and the second takes b and meets the
        // closing quote, which gives a"b.
        if (bytes[n + 1] != static_cast<uint8_t>(quote)) {
            TakeBytes(value, bytes, n);
            file_->Consume(1); // the closing quote
            NextChar();
            return;
        }
        TakeBytes(value, bytes, n + 1); // up to the first of the two quotes
        file_->Consume(1);
    }
    // The current character is the opening quote or the second of a doubled
    // quote taken above: either way the value goes on with the next one.
    NextChar();
    // The end of the file ends the value too, even without a closing quote.
    while (current_ != 0) {
        if (current_ == quote) {
            NextChar();
            if (current_ != quote)
                break; // the closing quote
        }
        value += current_;
        TakeRunTo(value, quote);
        NextChar();
    }
}

void TTextFileParser::ReadPlain(std::string& value)
{
    const char separator = separator_;
    while (!AtFieldEnd()) {
        value += current_;
        TakeRun(value, [separator](char c) { return c == separator || c == '\r' || c == '\n'; });
        NextChar();
    }
    // Trimmed of blanks and control characters at both ends.
    size_t end = value.size();
    while (end > 0 && VlxExtText::IsBlankOrControl(value[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && VlxExtText::IsBlankOrControl(value[begin]))
        ++begin;
    value.resize(end);
    value.erase(0, begin);
}

void TTextFileParser::ReadField(std::string& value)
{
    value.clear();
    // A quote opens a quoted value only as the first character of the field; after a blank it is
    // plain text.
    if (Quote != 0 && current_ == Quote)
        ReadQuoted(value);
    else
        ReadPlain(value);
    // Skips what stands between a closing quote and the end of the field: "ab" x gives ab.
    while (!AtFieldEnd())
        NextChar();
    // Converted last, so that quote, separator and blanks are matched on the bytes as the file
    // holds them.
    if (CharSet == 1)
        OemToAnsiStr(value);
}

// Reuses the strings already in the list. The count rises only once a field is complete, so
// ReadLine knows how many are whole when an exception cuts the line off. The line "a,b," gives
// three fields, the last one empty.
void TTextFileParser::ParseLine(std::vector<std::string>& list, size_t& count)
{
    auto field = [&list, &count]() -> std::string& {
        if (count == list.size())
            list.emplace_back();
        return list[count];
    };
    ReadField(field());
    ++count;
    while (current_ == separator_) {
        SkipSeparator();
        ReadField(field());
        ++count;
    }
    if (current_ == '\r' || current_ == '\n')
        SkipLineBreaks();
}

uint8_t TTextFileParser::ReadLine(std::vector<std::string>& list)
{
    if (current_ == 0) {
        list.clear();
        lastResult_ = rlEndOfFile;
        return lastResult_;
    }
    size_t count = 0;
    try {
        ParseLine(list, count);
        lastResult_ = rlRow;
    } catch (const std::exception&) {
        lastResult_ = rlFailed;
    }
    // Drops what a longer earlier row left in the list, and a field begun but not finished.
    list.resize(count);
    return lastResult_;
}

void TTextFileParser::Rewind()
{
    if (!file_)
        return;
    file_->Rewind();
    // The old value vouches only for bytes ahead of the position where it was found; after going
    // back, a byte 0 may lie before it.
    zeroFreeEnd_ = 0;
    StartReading();
}

void TTextFileParser::Flush()
{
    if (file_)
        file_->FlushBuffer();
}

void TTextFileParser::AppendValue(const std::string& value)
{
    if (Quote == 0) {
        out_ += value;
        return;
    }
    out_ += Quote;
    // Runs up to each inner quote character, which is doubled.
    size_t from = 0;
    // With " as the quote character, the value a"b is written as "a""b".
    for (size_t at = value.find(Quote); at != std::string::npos; at = value.find(Quote, from)) {
        out_.append(value, from, at + 1 - from);
        out_ += Quote;
        from = at + 1;
    }
    out_.append(value, from, std::string::npos);
    out_ += Quote;
}

void TTextFileParser::WriteLine(const std::vector<std::string>& list)
{
    if (!file_)
        throw EWriteError("Stream write error");
    out_.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out_ += separator_;
        // Empty values get no quotes: a, an empty value and c are written as "a",,"c".
        if (!list[i].empty())
            AppendValue(list[i]);
    }
    out_ += "\r\n";
    file_->Write(out_);
}
