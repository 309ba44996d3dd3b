/*
 * Turns the text of an SQL literal into a variant of the wanted column type, with one switch over
 * the type. Text types keep the wide string, while numbers, Booleans, dates and times are read
 * from a narrow copy that also serves as the error's argument. For floats, dates, times and time
 * stamps the engine's form is tried first and the locale's form only when that fails and the
 * caller allows it, so a text valid in both keeps the engine's meaning. A text that no reader
 * accepts raises an engine error.
 */
#include "VlxSqlLiterals.h"

#include "SysDateFormat.h"
#include "SysFormat.h"
#include "SysNumbers.h"
#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxColumnDefs.h"
#include "VlxDate.h"
#include "VlxLatin1.h"
#include "VlxSqlErrors.h"
#include "VlxSqlParser.h"
#include "VlxSqlVocabulary.h"

namespace {

constexpr int32_t kTypeMismatch = 44;
constexpr int32_t kInvalidNumber = 46;
constexpr int32_t kUnknownIdentifier = 50;
constexpr int32_t kInvalidDate = 137;
constexpr int32_t kInvalidTime = 140;
constexpr int32_t kInvalidTimeStamp = 158;

bool ReadFloat(const std::string& text, bool localeFallback, double& value)
{
    if (TryStrToFloat(text, value))
        return true;
    if (!localeFallback)
        return false;
    // A negative code or "." leaves nothing new to try, since the first attempt already read with
    // ".".
    const int separator = WideCharToAnsi(TSqlParser::LocaleDecimalSeparator());
    if (separator < 0 || separator == '.')
        return false;
    std::string local = text;
    // With "," as separator "3,5" becomes "3.5", but "1.234,5" is refused here: a "." is not taken
    // as a thousands mark.
    if (local.find('.') != std::string::npos)
        return false;
    for (auto& c : local) {
        if (c == static_cast<char>(separator))
            c = '.';
    }
    return TryStrToFloat(local, value);
}

// The locale's forms: the run-time's date-time readers.
bool ReadLocaleStamp(const std::string& text, bool (*reader)(const std::string&, TDateTime&),
                     TVlxTimeStamp& stamp)
{
    TDateTime value;
    if (!reader(text, value))
        return false;
    // Gives the date and the time part separately; the date and time cases each use only their own
    // half.
    stamp = VlxDate::DateTimeToTimeStamp(value);
    return true;
}

bool SameWord(const std::u16string& text, const char16_t* word)
{
    return CollateCompareWideStr(text, word) == 0;
}

} // namespace

namespace VlxSqlLiterals {

void ConvertLiteral(const std::u16string& text, uint8_t type, const TVlxColumnDef* columnDef,
                    bool localeFallback, TVlxVariant& value)
{
    const std::string narrow = WideToAnsi(text);
    switch (type) {
    case ctChar:
    case ctString:
    case ctMemo:
    case ctWideString:
    case ctWideMemo:
        VlxVariant::SetString(value, text, false);
        return;
    case ctFloat: {
        double number;
        if (!ReadFloat(narrow, localeFallback, number))
            SqlRaiseEngineError(kInvalidNumber, narrow);
        VlxVariant::SetFloat(value, false, vtFloat, number);
        return;
    }
    case ctBoolean: {
        const std::u16string word = text.substr(0, 255);
        if (SameWord(word, u"Ja") || SameWord(word, u"True"))
            VlxVariant::SetInteger(value, false, 1);
        else if (SameWord(word, u"Nein") || SameWord(word, u"False"))
            VlxVariant::SetInteger(value, false, 0);
        else
            SqlRaiseEngineError(kTypeMismatch, Format("\"%s\"->%s", {narrow, std::string("Boolean")}));
        return;
    }
    case ctDate: {
        int32_t packed;
        TVlxTimeStamp stamp;
        // The engine's readers answer 0 for success. Both branches hold a packed date, which has
        // to become a day number before it is stored.
        if (VlxDate::StrToDate(narrow, packed) == 0)
            VlxVariant::SetDate(value, VlxDate::DateToDayNumber(packed));
        else if (localeFallback && ReadLocaleStamp(narrow, TryStrToDate, stamp))
            VlxVariant::SetDate(value, VlxDate::DateToDayNumber(stamp.Date));
        else
            SqlRaiseEngineError(kInvalidDate, narrow);
        return;
    }
    case ctTime: {
        int32_t ms;
        TVlxTimeStamp stamp;
        if (VlxDate::StrToMilliSeconds(narrow, ms) == 0)
            VlxVariant::SetTime(value, VlxDate::MilliSecondsToTime(ms));
        else if (localeFallback && ReadLocaleStamp(narrow, TryStrToTime, stamp))
            VlxVariant::SetTime(value, VlxDate::MilliSecondsToTime(stamp.Time));
        else
            SqlRaiseEngineError(kInvalidTime, narrow);
        return;
    }
    case ctDateTime: {
        TVlxTimeStamp stamp;
        if (VlxDate::ShortStrToTimeStamp(narrow, stamp) == 0
            || (localeFallback && ReadLocaleStamp(narrow, TryStrToDateTime, stamp)))
            VlxVariant::SetTimeStamp(value, stamp);
        else
            SqlRaiseEngineError(kInvalidTimeStamp, narrow);
        return;
    }
    case ctEnum: {
        // A number counts as the ordinal before any name is looked up: "3" gives 3. Ordinals start
        // at 1, so "0", a negative number, or a name without an Enum definition (ordinal stays 0)
        // raises 50.
        int64_t ordinal = 0;
        if (!TryStrToInt64(narrow, ordinal)) {
            const auto* enumDef = dynamic_cast<const TVlxEnumColumnDef*>(columnDef);
            ordinal = enumDef ? enumDef->GetOrdinal(narrow) : 0;
        }
        if (ordinal < 1)
            SqlRaiseEngineError(kUnknownIdentifier, narrow);
        VlxVariant::SetInteger(value, false, ordinal);
        return;
    }
    case ctBlob:
        // The length is in bytes, two for each UTF-16 unit: "abc" passes 6.
        VlxVariant::SetPrefixedWideText(value, text.data(), 0, static_cast<int32_t>(text.size() * 2), false);
        return;
    case ctRelation:
        VlxVariant::SetNull(value);
        return;
    case ctGuid: {
        // Upper case makes GUID texts that differ only in the case of their letters give the same
        // value.
        std::u16string upper = text;
        UpperCaseLatin1Wide(upper);
        VlxVariant::SetString(value, upper, false);
        return;
    }
    case ctInt16:
    case ctByte:
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case ctInt64: {
        int64_t number;
        if (!TryStrToInt64(narrow, number))
            SqlRaiseEngineError(kInvalidNumber, narrow);
        VlxVariant::SetInteger(value, false, number);
        return;
    }
    // For other types nothing is raised and value keeps what the caller had in it.
    default:
        return;
    }
}

} // namespace VlxSqlLiterals
