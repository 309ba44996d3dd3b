// Variants, date-time texts and time stamps of the run-time.
#include "SysDateFormat.h"
#include "SysDateTime.h"
#include "SysVariant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Runs the body under the C locale and under a locale with a decimal comma:
// none of these texts may depend on it.
template <typename F> void InBothLocales(F body)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the text the pointer refers to.
    const std::string saved = old ? old : "C";
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // A locale that is not installed is passed over, so on such a machine the body runs under
        // the C locale only.
        if (!std::setlocale(LC_ALL, locale))
            continue;
        SCOPED_TRACE(locale);
        body();
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace

TEST(DateFormat, PatternsTable)
{
    // Single-digit parts and 45 milliseconds show the padding: dd gives 07 and d gives 7, zzz
    // gives 045 and z gives 45.
    const TDateTime v = EncodeDate(2005, 3, 7) + EncodeTime(14, 5, 9, 45);
    // A slash stands for the date separator and prints as a dot, while a hyphen is copied as it
    // is. With am/pm in the pattern the hour runs to 12, so 14 prints as 2; t leaves out the
    // seconds that tt shows.
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"dd.mm.yyyy", "07.03.2005"},
        {"hh:nn:ss.zzz", "14:05:09.045"},
        {"dd.mm.yyyy_hh:nn:ss.zzz", "07.03.2005_14:05:09.045"},
        {"d/m/yy", "7.3.05"},
        {"hh:mm", "14:05"},             // m after an hour is the minute
        {"mm/dd hh mm", "03.07 14 05"}, // a month before, the minute after
        {"yyyy-mm-dd", "2005-03-07"},
        {"ddd dddd mmm mmmm", "Mon Monday Mar March"},
        {"h:nn am/pm", "2:05 pm"},
        {"\"day\" d 'of' m", "day 7 of 3"},
        {"c", "07.03.2005 14:05:09"},
        {"t|tt", "14:05|14:05:09"},
        {"ddddd", "07.03.2005"},
        {"z s n h", "45 9 5 14"},
    };
    InBothLocales([&] {
        for (const Case& c : cases)
            EXPECT_EQ(FormatDateTime(c.pattern, v), c.text) << c.pattern;
    });
    EXPECT_EQ(DateTimeToStr(EncodeDate(2005, 3, 7)), "07.03.2005") << "midnight shows no time";
    // The last millisecond of the day must not round up to 24:00 or to the next second.
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", EncodeTime(23, 59, 59, 999)), "23:59:59.999");
    // Hour 0 is shown as 12 on the twelve-hour clock.
    EXPECT_EQ(FormatDateTime("h:nn a/p", EncodeTime(0, 1, 0, 0)), "12:01 a");
}

TEST(DateFormat, ParsingTable)
{
    // Two-digit years fall into either century: 05 is 2005 and 99 is 1999. A fraction is accepted
    // only after seconds, where .5 means 500 milliseconds; a date needs its year, and 24:00 is no
    // time of day.
    struct Case {
        const char* text;
        bool ok;
        TDateTime value;
    } cases[] = {
        {"07.03.2005", true, EncodeDate(2005, 3, 7)},
        {"7/3/05", true, EncodeDate(2005, 3, 7)},
        {"2005-03-07", true, EncodeDate(2005, 3, 7)},
        {"1.1.99", true, EncodeDate(1999, 1, 1)},
        {"31.02.2005", false, 0},
        {"07.03", false, 0},
        {"07.03.2005 14:05", true, EncodeDate(2005, 3, 7) + EncodeTime(14, 5, 0, 0)},
        {"07.03.2005 14:05:09.045", true, EncodeDate(2005, 3, 7) + EncodeTime(14, 5, 9, 45)},
        {"14:05:09.5", true, EncodeTime(14, 5, 9, 500)},
        {"24:00", false, 0},
        {"14:05.5", false, 0},
        {"x", false, 0},
        {"", false, 0},
    };
    InBothLocales([&] {
        for (const Case& c : cases) {
            TDateTime v = -1;
            EXPECT_EQ(TryStrToDateTime(c.text, v), c.ok) << c.text;
            // The value is compared only after success; nothing is asked of it after a failed
            // parse.
            if (c.ok) {
                EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            }
        }
    });
    try {
        StrToDate("31.02.2005");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'31.02.2005' is not a valid date");
    }
    // An hour alone is not a time; it needs minutes.
    EXPECT_THROW(StrToTime("7"), EConvertError);
}

TEST(DateFormat, TimeStampMilliseconds)
{
    const TTimeStamp first {0, 1}; // 0001-01-01 00:00
    // Days count from 1 and each adds 86400000 milliseconds, so the first midnight already gives
    // one full day and not 0.
    EXPECT_DOUBLE_EQ(TimeStampToMSecs(first), 86400000.0);
    const TTimeStamp stamp = DateTimeToTimeStamp(EncodeDate(2005, 3, 7) + EncodeTime(12, 0, 0, 1));
    const double ms = TimeStampToMSecs(stamp);
    const TTimeStamp back = MSecsToTimeStamp(ms);
    EXPECT_EQ(back.Date, stamp.Date);
    // Noon is 43200000 milliseconds after midnight, plus the one encoded above; it has to survive
    // the way through a double.
    EXPECT_EQ(back.Time, 43200001);
    try {
        TimeStampToMSecs({-1, 5});
        FAIL();
    } catch (const EConvertError& e) {
        // The message puts the date before the time, the reverse of the order in the initialiser.
        EXPECT_STREQ(e.what(), "'5.-1' is not a valid timestamp");
    }
    // Day 0 lies before the first valid date.
    EXPECT_THROW(TimeStampToMSecs({0, 0}), EConvertError);
}

TEST(Variant, ConversionsTable)
{
    InBothLocales([] {
        EXPECT_EQ(Variant(42).AsString(), "42");
        EXPECT_EQ(Variant(int64_t(1) << 40).AsString(), "1099511627776");
        EXPECT_EQ(Variant(1.5).AsString(), "1.5");
        EXPECT_EQ(Variant(true).AsString(), "True");
        EXPECT_EQ(Variant::FromDateTime(EncodeDate(2005, 3, 7)).AsString(), "07.03.2005");
        // The literal is in two pieces because the letter e is a hex digit and would be drawn into
        // the escape before it.
        EXPECT_EQ(Variant(u"Gr\u00f6\u00dfe").AsString(),
                  "Gr\xf6\xdf"
                  "e")
            << "wide text becomes Windows-1252";
        EXPECT_EQ(Variant("Gr\xf6\xdf"
                          "e")
                      .AsWideString(),
                  u"Gr\u00f6\u00dfe");
        EXPECT_EQ(Variant("12").AsInteger(), 12);
        EXPECT_DOUBLE_EQ(Variant("2.25").AsDouble(), 2.25);
        EXPECT_EQ(Variant(2.5).AsInteger(), 2) << "half to even";
        EXPECT_EQ(Variant(3.5).AsInteger(), 4);
        // True converts to -1, all bits set, and not to 1.
        EXPECT_EQ(Variant(true).AsInteger(), -1);
        EXPECT_TRUE(Variant("true").AsBoolean());
        EXPECT_FALSE(Variant("0").AsBoolean());
        EXPECT_DOUBLE_EQ(Variant("07.03.2005").AsDateTime(), EncodeDate(2005, 3, 7));
        // An empty variant converts quietly to 0 or to empty text; Null, tested below, raises
        // instead.
        EXPECT_EQ(Variant().AsInteger(), 0);
        EXPECT_EQ(Variant().AsString(), "");
    });
    try {
        Variant::Null().AsInteger();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Integer)");
    }
    EXPECT_THROW(Variant("abc").AsDouble(), EVariantError);
    // 2 to the power of 40 does not fit into 32 bits, and the conversion raises rather than
    // cutting it off.
    EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(), EVariantError);
    // VarToStr accepts Null and gives empty text, unlike the integer conversion above.
    EXPECT_EQ(VarToStr(Variant::Null()), "");
}

TEST(Variant, ArraysAndEquality)
{
    const Variant keys = VarArrayOf({"Smith", 3, Variant::Null()});
    ASSERT_TRUE(keys.IsArray());
    // The high bound is the last index, one less than the three items.
    EXPECT_EQ(keys.ArrayHighBound(), 2);
    EXPECT_EQ(keys.Item(0).AsString(), "Smith");
    EXPECT_TRUE(keys.Item(2).IsNull());
    EXPECT_THROW(keys.Item(3), EVariantError);
    EXPECT_THROW(Variant(1).ArrayCount(), EVariantError);
    EXPECT_TRUE(keys == VarArrayOf({"Smith", 3, Variant::Null()}));
    EXPECT_FALSE(Variant(1) == Variant(int64_t(1))) << "equality is of type and value";
    // Null equals Null here, other than in SQL.
    EXPECT_TRUE(Variant::Null() == Variant::Null());
}
