// The data type mappings, the engine error messages and the texts built for
// the engine: condition literals and key descriptions.
#include "SysDateTime.h"
#include "VlxConditionText.h"
#include "VlxDataSetErrors.h"
#include "VlxDataSetTypes.h"
#include "VlxFieldDefs.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// --- Mappings ------------------------------------------------------------------

struct Mapping {
    TVlxDataType dataType;
    uint16_t columnType;
    TFieldType fieldType;
};

// Each data type and each column type occurs once, so a column type can be mapped back row by row.
// Field types repeat, ftString for instance standing for dtString, dtEnum, dtLink and dtRelation,
// so their way back has a test of its own.
const Mapping kMappings[] = {
    {dtUnknown, 65535, Db::ftUnknown},
    {dtString, 1, Db::ftString},
    {dtInteger, 16, Db::ftInteger},
    {dtSmallInt, 2, Db::ftSmallint},
    {dtFloat, 3, Db::ftFloat},
    {dtByte, 4, Db::ftSmallint},
    {dtBoolean, 5, Db::ftBoolean},
    {dtDate, 6, Db::ftDate},
    {dtMemo, 7, Db::ftMemo},
    {dtEnum, 8, Db::ftString},
    {dtAutoInc, 9, Db::ftAutoInc},
    {dtLink, 10, Db::ftString},
    {dtBlob, 11, Db::ftBlob},
    {dtTime, 13, Db::ftTime},
    {dtRelation, 12, Db::ftString},
    {dtDateTime, 17, Db::ftDateTime},
    {dtWideString, 18, Db::ftWideString},
    {dtWideMemo, 19, Db::ftBlob},
    {dtLargeInt, 20, Db::ftLargeint},
    {dtGuid, 21, Db::ftGuid},
};

TEST(DataTypes, MapToColumnAndFieldTypesAndBack)
{
    for (const Mapping& m : kMappings) {
        // Puts the number of the data type into the failure message, which would otherwise not
        // tell the rows apart.
        SCOPED_TRACE(static_cast<int>(m.dataType));
        EXPECT_EQ(EngineColumnType(m.dataType), m.columnType);
        EXPECT_EQ(FieldTypeOfDataType(m.dataType), m.fieldType);
        EXPECT_EQ(DataTypeOfColumnType(m.columnType), m.dataType);
        // Only the low seven bits count.
        EXPECT_EQ(EngineColumnType(m.dataType | 0x80), m.columnType);
    }
    // Column types that no row has, such as 14 and 15 between 13 and 16, come back as dtDate and
    // not as dtUnknown; dtUnknown belongs to 65535.
    for (uint16_t code : {0, 14, 15, 22, 300})
        EXPECT_EQ(DataTypeOfColumnType(code), dtDate) << code;
    // 70 and 99 are below 128, so they stay as they are when only the low seven bits count, and
    // match no data type.
    EXPECT_EQ(EngineColumnType(70), kNoColumnType);
    EXPECT_EQ(FieldTypeOfDataType(99), Db::ftUnknown);
}

TEST(DataTypes, FieldTypesMapToTheirFamily)
{
    const std::pair<TFieldType, TVlxDataType> mapped[] = {
        {Db::ftString, dtString},     {Db::ftSmallint, dtSmallInt},
        {Db::ftInteger, dtInteger},   {Db::ftWord, dtInteger},
        {Db::ftBoolean, dtBoolean},   {Db::ftFloat, dtFloat},
        {Db::ftCurrency, dtFloat},    {Db::ftBCD, dtFloat},
        {Db::ftDate, dtDate},         {Db::ftTime, dtTime},
        {Db::ftDateTime, dtDateTime}, {Db::ftBytes, dtBlob},
        {Db::ftVarBytes, dtBlob},     {Db::ftBlob, dtBlob},
        {Db::ftGraphic, dtBlob},      {Db::ftTypedBinary, dtBlob},
        {Db::ftAutoInc, dtAutoInc},   {Db::ftMemo, dtMemo},
        {Db::ftFmtMemo, dtMemo},      {Db::ftWideString, dtWideString},
        {Db::ftLargeint, dtLargeInt}, {Db::ftGuid, dtGuid},
        {Db::ftWideMemo, dtWideMemo},
    };
    // Runs over every field type, not just the listed ones: a type absent from the list has to
    // give dtUnknown, so a mapping added without a row here fails.
    for (int32_t t = 0; t < kFieldTypeCount; ++t) {
        const auto type = static_cast<TFieldType>(t);
        TVlxDataType expected = dtUnknown;
        for (const auto& [fieldType, dataType] : mapped)
            if (fieldType == type)
                expected = dataType;
        EXPECT_EQ(DataTypeOfFieldType(type), expected) << t;
    }
}

// --- Engine errors -------------------------------------------------------------

// Answers like the flat interface and remembers what it was asked.
class FakeErrorSource : public IVlxErrorSource {
public:
    int32_t engineNumber = 0;
    std::string engineMessage;
    // The two flags show which questions were asked, since some results must be reported without
    // the session or without the result text.
    bool askedText = false;
    bool askedSession = false;

    std::string ResultText(int32_t result) override
    {
        askedText = true;
        switch (result) {
        case -106:
            return "The database server cannot be reached";
        case -58:
            return "Database not found";
        default:
            return "Error " + std::to_string(result);
        }
    }
    void LastEngineError(int32_t& number, std::string& message) override
    {
        askedSession = true;
        number = engineNumber;
        message = engineMessage;
    }
};

// What a test compares after a failure. The two codes stay 0 when the exception was not an
// EVelloxError, because only that class is read for them.
struct Raised {
    std::string message;
    bool vellox = false;
    int16_t errorCode = 0;
    int16_t engineError = 0;
};

Raised Raise(FakeErrorSource& source, const std::string& context, int32_t result)
{
    try {
        RaiseEngineError(source, context, result);
    } catch (const EVelloxError& e) {
        return {e.Message(), true, e.ErrorCode, e.EngineError};
    } catch (const EDatabaseError& e) {
        return {e.Message(), false};
    }
    // FAIL returns without a value and so cannot be used in a function that returns one;
    // ADD_FAILURE records the failure and goes on.
    ADD_FAILURE() << "nothing raised";
    return {};
}

TEST(EngineErrors, MessagesFollowWhatTheSessionReports)
{
    {
        FakeErrorSource source;
        // Set although it must not be used: for -106 the session is not asked, so the 3 may not
        // show up anywhere.
        source.engineNumber = 3;
        const Raised r = Raise(source, "Opening database \"db\"", -106);
        EXPECT_FALSE(r.vellox);
        EXPECT_EQ(r.message, "Opening database \"db\": The database server cannot be reached");
        EXPECT_FALSE(source.askedSession);
    }
    {
        FakeErrorSource source;
        source.engineNumber = 42;
        source.engineMessage = "File not found: x.dat";
        const Raised r = Raise(source, "Opening database \"db\"", -58);
        EXPECT_TRUE(r.vellox);
        // The full form is the context, a colon, the result's text, a full stop and the engine's
        // message.
        EXPECT_EQ(r.message, "Opening database \"db\": Database not found. File not found: x.dat");
        EXPECT_EQ(r.errorCode, -58);
        EXPECT_EQ(r.engineError, 42);
    }
    {
        FakeErrorSource source;
        source.engineNumber = 7;
        source.engineMessage = "Key violation";
        // With kEngineErrorOnly the result's text is neither asked for nor shown, yet ErrorCode
        // still carries -100.
        const Raised r = Raise(source, "Writing record", kEngineErrorOnly);
        EXPECT_EQ(r.message, "Writing record: Key violation");
        EXPECT_EQ(r.errorCode, -100);
        EXPECT_EQ(r.engineError, 7);
        EXPECT_FALSE(source.askedText);
    }
    {
        FakeErrorSource source;
        // The session is asked but reports number 0 and no message, so the text ends after the
        // result's own, without a trailing full stop.
        const Raised r = Raise(source, "Closing tables", -58);
        EXPECT_TRUE(r.vellox);
        EXPECT_EQ(r.message, "Closing tables: Database not found");
        EXPECT_EQ(r.engineError, 0);
        EXPECT_TRUE(source.askedSession);
    }
    // These results are treated like -106: a plain EDatabaseError, with the session left alone.
    for (int32_t result : {-105, -107, -108}) {
        FakeErrorSource source;
        EXPECT_FALSE(Raise(source, "c", result).vellox) << result;
        EXPECT_FALSE(source.askedSession);
    }
}

TEST(EngineErrors, CheckEngineResultRaisesOnlyForNegativeAnswers)
{
    FakeErrorSource source;
    EXPECT_NO_THROW(CheckEngineResult(0, source, "Opening database \"%s\"", {"x"}));
    // A positive answer is a success like 0, and no message text is fetched for either.
    EXPECT_NO_THROW(CheckEngineResult(17, source, "Opening database \"%s\"", {"x"}));
    EXPECT_FALSE(source.askedText);
    try {
        CheckEngineResult(-58, source, "Opening database \"%s\"", {"/data/inv"});
        FAIL();
    } catch (const EVelloxError& e) {
        EXPECT_EQ(e.Message(), "Opening database \"/data/inv\": Database not found");
    }
    // Without arguments the context is taken as it stands.
    try {
        CheckEngineResult(-3, source, "100% done");
        FAIL();
    } catch (const EVelloxError& e) {
        EXPECT_EQ(e.Message(), "100% done: Error -3");
    }
}

// --- Condition literals ----------------------------------------------------------

// Sets LC_ALL for the test's life, when the system has the locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        // A null name only queries. The answer is copied into a string because a later setlocale
        // may overwrite the storage it points to.
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        // A failed call returns null and leaves the locale unchanged, so restoring it in the
        // destructor does no harm.
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

// One value and the literal expected for it; the precision makes a difference in the dtTime rows,
// where it picks how much of the time is written.
struct LiteralCase {
    TVlxDataType dataType;
    int32_t precision;
    Variant value;
    std::u16string literal;
};

TEST(ConditionLiteral, WritesEachDataTypeInTheEngineForm)
{
    // Holds a date and a time together, so the dtDate and dtTime rows also show that the other
    // half is dropped.
    const TDateTime when = EncodeDate(2004, 3, 7) + EncodeTime(12, 34, 56, 789);
    // Quotes inside a string are doubled, and a float gets 15 decimals even when it comes from an
    // integer. For dtTime, precision 1 writes the hours, 2 adds minutes, 3 seconds and 4
    // milliseconds; 0 and values above 4 write the full time.
    const LiteralCase cases[] = {
        {dtString, 0, Variant("O'Brien"), u"'O''Brien'"},
        {dtString, 0, Variant(""), u"''"},
        {dtWideString, 0, Variant(u"\u00e9t\u00e9 d'or"), u"'\u00e9t\u00e9 d''or'"},
        {dtGuid, 0, Variant("{00000000-0000-0000-0000-000000000001}"),
         u"'{00000000-0000-0000-0000-000000000001}'"},
        {dtFloat, 0, Variant(0.5), u"0.500000000000000"},
        {dtFloat, 0, Variant(1.5), u"1.500000000000000"},
        {dtFloat, 0, Variant(-2.25), u"-2.250000000000000"},
        {dtFloat, 0, Variant(int32_t {3}), u"3.000000000000000"},
        {dtBoolean, 0, Variant(true), u"True"},
        {dtBoolean, 0, Variant(int32_t {0}), u"False"},
        {dtBoolean, 0, Variant(int32_t {2}), u"True"},
        {dtDate, 0, Variant::FromDateTime(when), u"07.03.2004"},
        {dtDateTime, 0, Variant::FromDateTime(when), u"07.03.2004_12:34:56.789"},
        {dtTime, 0, Variant::FromDateTime(when), u"12:34:56.789"},
        {dtTime, 1, Variant::FromDateTime(when), u"12"},
        {dtTime, 2, Variant::FromDateTime(when), u"12:34"},
        {dtTime, 3, Variant::FromDateTime(when), u"12:34:56"},
        {dtTime, 4, Variant::FromDateTime(when), u"12:34:56.789"},
        {dtTime, 5, Variant::FromDateTime(when), u"12:34:56.789"},
        {dtTime, 9, Variant::FromDateTime(when), u"12:34:56.789"},
        {dtInteger, 0, Variant(int32_t {-42}), u"-42"},
        {dtLargeInt, 0, Variant(int64_t {1} << 40), u"1099511627776"},
    };
    TFieldDefs platform(nullptr);
    TVlxFieldDefs defs(nullptr, &platform);
    // One definition serves all the cases: check changes its type and precision before each
    // literal, so the type given here does not matter.
    TVlxFieldDef* def = defs.Add("F", dtString);
    auto check = [&] {
        for (const LiteralCase& c : cases) {
            def->SetDataTypeVlx(c.dataType);
            def->SetPrecision(c.precision);
            EXPECT_EQ(ConditionLiteral(c.value, *def), c.literal)
                << static_cast<int>(c.dataType) << " precision " << c.precision;
        }
    };
    check();
    // A locale with a decimal comma and other date forms changes nothing.
    ScopedLocale german("de_DE.UTF-8");
    // The first pass has already run by now, so a system without the locale still checks the
    // literals in the locale the test started with.
    if (!german.Active())
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    check();
}

// --- Key descriptions -------------------------------------------------------------

TEST(KeyDescription, WrapsFieldNamesAndKeepsTheRest)
{
    // Semicolons become commas, and a name loses its outer blanks and quotes before it is wrapped.
    // What follows a colon stays outside the braces, so "Date:D" gives "${Date}:D". Parts that
    // start with "$" and a list in parentheses are kept as written.
    const std::pair<std::string, std::string> cases[] = {
        {"Name;Date:D", "${Name},${Date}:D"},
        {"$1;Name", "$1,${Name}"},
        {"Name", "${Name}"},
        {"Name:D:X", "${Name}:D:X"},
        {" Name ; Town ", "${Name},${Town}"},
        {"\"First Name\";Town", "${First Name},${Town}"},
        {"(Upper($Name))", "(Upper($Name))"},
        {"", ""},
    };
    for (const auto& [list, description] : cases)
        EXPECT_EQ(KeyDescriptionOfFieldList(list), description) << list;
}

TEST(FillBuffer, FillsExactlyTheCount)
{
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // Writes indexes 1 to 3 only; the neighbours at 0 and 4 keep 1 and 5 and would show a fill
    // that starts early or runs over.
    FillBuffer(bytes + 1, 3, 0xAB);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0xAB);
    EXPECT_EQ(bytes[3], 0xAB);
    EXPECT_EQ(bytes[4], 5);
    FillBuffer(bytes, 0, 0);
    // A negative count must write nothing; taken as an unsigned size it would be enormous.
    FillBuffer(bytes, -4, 0);
    EXPECT_EQ(bytes[0], 1);
}

} // namespace
