/*
 * Pins down the pointer list and the string list: index checks, delimited text in both directions,
 * sorted order with its duplicate policy, name=value lines and the freeing of owned objects. Each
 * test builds its own lists; the one state outside them is the live-instance counter, which the
 * ownership test zeroes before it starts. String list results are mostly turned into a vector
 * first, so that one expectation compares count, order and content together.
 */
#include "SysExceptions.h"
#include "TList.h"
#include "TStringList.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances so that tests see what an owning list frees.
struct Tracked : TObject {
    // Static, so it outlives the instances and a test has to zero it before counting.
    static inline int alive = 0;
    Tracked() { ++alive; }
    ~Tracked() override { --alive; }
};

std::vector<std::string> Lines(const TStrings& s)
{
    std::vector<std::string> r;
    for (int32_t i = 0; i < s.Count(); ++i)
        r.push_back(s[i]);
    return r;
}

} // namespace

TEST(TList, IndexChecksAndEditing)
{
    TListOf<int> list;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(list.Add(&a), 0);
    list.Add(&c);
    list.Insert(1, &b);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(list.IndexOf(&c), 2);
    EXPECT_EQ(list.Remove(&a), 0);
    // Removing an item that is no longer there answers -1 and does not raise.
    EXPECT_EQ(list.Remove(&a), -1);
    // Growing fills with null: b, c becomes b, c, null, null, and Pack then drops the two nulls
    // again.
    list.SetCount(4);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], nullptr);
    list.Pack();
    EXPECT_EQ(list.Count(), 2);
    list.Move(0, 1);
    EXPECT_EQ(list.First(), &c);
    try {
        // With two items left, 2 is the first index out of range, and the message has to name it.
        list.Get(2);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }
    EXPECT_THROW(list.Insert(5, &a), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    EXPECT_EQ(list.Extract(&b), &b);
    EXPECT_EQ(list.Count(), 1);
}

TEST(TStringList, CommaTextReading)
{
    struct Case {
        std::vector<std::string> lines;
        std::string text;
    };
    // A list holding one empty line is written as two quotes, because empty text already stands
    // for a list without lines. A blank, tab, comma or quote inside a line makes it quoted, and an
    // inner quote is doubled.
    const Case cases[] = {
        {{"a", "b c", ""}, "a,\"b c\","},
        {{""}, "\"\""},
        {{}, ""},
        {{"x\"y", "p,q", "tab\there"}, "\"x\"\"y\",\"p,q\",\"tab\there\""},
        {{"plain", "M\xfcller"}, "plain,M\xfcller"},
    };
    for (const Case& c : cases) {
        TStringList list;
        for (const auto& l : c.lines)
            list.Add(l);
        EXPECT_EQ(list.CommaText(), c.text);
    }
}

TEST(TStringList, CommaTextSetting)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Blanks around items are dropped. A closing quote ends its item even without a delimiter, so
    // "ab"cd gives two items, and a quote left open runs to the end of the text.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"  a , b ", {"a", "b"}},
        {"a b", {"a", "b"}}, // a blank ends an unquoted item
        {"\"a b\",\"x\"\"y\"", {"a b", "x\"y"}},
        {"a,", {"a", ""}}, // a delimiter at the end adds an empty item
        {"a,,b", {"a", "", "b"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"open", {"open"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        TStringList list;
        // This line must be gone afterwards, also when the text set is empty: setting replaces the
        // content.
        list.Add("old");
        list.SetCommaText(c.text);
        EXPECT_EQ(Lines(list), c.lines) << c.text;
    }
    // Reading back what was set gives the lines again.
    TStringList list;
    list.Add("a b");
    list.Add("");
    list.Add("c\"d");
    TStringList copy;
    copy.SetCommaText(list.CommaText());
    EXPECT_EQ(Lines(copy), Lines(list));
}

TEST(TStringList, DelimitedTextWithOtherCharacters)
{
    TStringList list;
    list.Delimiter = ';';
    list.QuoteChar = '\'';
    list.SetDelimitedText("a;'b;c';d");
    EXPECT_EQ(Lines(list), (std::vector<std::string> {"a", "b;c", "d"}));
    EXPECT_EQ(list.DelimitedText(), "a;'b;c';d");
    // CommaText keeps to the comma and the double quote whatever the list's own characters are, so
    // b;c needs no quotes here.
    EXPECT_EQ(list.CommaText(), "a,b;c,d");
    EXPECT_EQ(list.Delimiter, ';');
}

TEST(TStringList, SortedListsAndDuplicates)
{
    TStringList list;
    list.SetSorted(true);
    list.Add("pear");
    list.Add("Apple");
    list.Add("fig");
    EXPECT_EQ(list.Add("APPLE"), 0); // ignored: already there without regard to case
    EXPECT_EQ(Lines(list), (std::vector<std::string> {"Apple", "fig", "pear"}));
    int32_t index;
    EXPECT_TRUE(list.Find("FIG", index));
    EXPECT_EQ(index, 1);
    // On a miss Find gives the place where the text would go: grape belongs between fig at 1 and
    // pear at 2.
    EXPECT_FALSE(list.Find("grape", index));
    EXPECT_EQ(index, 2);
    // A sorted list chooses the place itself, so inserting at a given index raises.
    EXPECT_THROW(list.Insert(0, "x"), EListError);
    list.Duplicates = dupError;
    EXPECT_THROW(list.Add("pear"), EListError);
    list.Duplicates = dupAccept;
    list.Add("Pear");
    EXPECT_EQ(list.Count(), 4);
    // The two equal entries stand at 2 and 3; the search gives the first of them.
    EXPECT_EQ(list.IndexOf("PEAR"), 2);
}

TEST(TStringList, NamesValuesAndText)
{
    TStringList list;
    // CR LF, LF and CR each end a line, and the last line counts without an ending, which makes
    // four: a=1, b=2, c and d=.
    list.SetText("a=1\r\nb=2\nc\rd=");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Values("B"), "2");
    EXPECT_EQ(list.Names(0), "a");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.IndexOfName("d"), 3);
    list.SetValue("a", "9");
    list.SetValue("e", "5");
    // An empty value removes the line, while an unknown name such as e above is appended. The line
    // d= stays because it came in with the text.
    list.SetValue("b", "");
    EXPECT_EQ(list.Text(), "a=9\r\nc\r\nd=\r\ne=5\r\n");
}

TEST(TStringList, OwnedObjectsAreFreedWhenTheyLeave)
{
    Tracked::alive = 0;
    {
        TStringList list(true);
        list.AddObject("a", new Tracked);
        list.AddObject("b", new Tracked);
        list.AddObject("c", new Tracked);
        // The order goes from a, b, c to c, b, a and then to b, c, a; moving entries about frees
        // no object.
        list.Exchange(0, 2);
        list.Move(0, 1);
        EXPECT_EQ(Tracked::alive, 3);
        list.Delete(0);
        EXPECT_EQ(Tracked::alive, 2);
        // The replaced object is freed as the new one comes in, so the count stays at 2.
        list.PutObject(0, new Tracked);
        EXPECT_EQ(Tracked::alive, 2);
    }
    EXPECT_EQ(Tracked::alive, 0);
}
