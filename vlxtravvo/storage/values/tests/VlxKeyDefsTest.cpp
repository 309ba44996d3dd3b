/*
 * Checks how key definitions turn column lists into names and back into text, how they are cloned,
 * and how their list guards its entries. Column lists arrive either as narrow or as wide text, and
 * the constructor chosen by the string type decides how names are stored. The getters then render
 * the same stored names in several notations.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SysExceptions.h"
#include "VlxKeyDefs.h"

namespace {

// Copies the list into a vector so that one comparison covers count, order and content.
std::vector<std::string> Lines(const TStringList& list)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list.Count(); ++i)
        lines.push_back(list.Get(i));
    return lines;
}

// Shares only the TObject base with the definitions, so the cast in GetItem has something to
// refuse.
class NotANamedDef : public TObject {};

} // namespace

// A candidate key strips the "$", the braces and the blanks around names, so all three notations
// give bare names; the expression text puts each back into "${...}".
TEST(VlxKeyDefs, CandidateKeyColumnsAndTexts)
{
    TVlxCandidateKeyDef key("sys_Primary1", std::string("$a, {b} ,c"), true);
    EXPECT_EQ(Lines(key.Columns), (std::vector<std::string> {"a", "b", "c"}));
    EXPECT_EQ(key.GetKeyExpression(), "${a},${b},${c}");
    EXPECT_EQ(key.GetColumnsWide(), u"a,b,c");
    EXPECT_TRUE(key.Primary);

    TVlxCandidateKeyDef wide("u", std::u16string(u"{Stra\u00dfe},$x"), false);
    // The literal is split because "\xdfe" would be read as a single hex escape.
    EXPECT_EQ(Lines(wide.Columns),
              (std::vector<std::string> {"Stra\xdf"
                                         "e",
                                         "x"}));
    EXPECT_EQ(wide.GetColumnsWide(), u"Stra\u00dfe,x");

    // The clone comes back as a base pointer owned by the caller; the cast proves that the derived
    // type survived.
    std::unique_ptr<TVlxNamedDef> clone(key.Clone());
    auto* copy = dynamic_cast<TVlxCandidateKeyDef*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "sys_Primary1");
    EXPECT_TRUE(copy->Primary);
    EXPECT_EQ(Lines(copy->Columns), Lines(key.Columns));
}

// Wide column text gets a "$" put before each name, which the wide getters take off again. Narrow
// text is parsed as it stands: quotes are removed, and a "$" already there is kept.
TEST(VlxKeyDefs, ForeignKeysFromTextAndFromHeader)
{
    TVlxForeignKeyDef fromHeader("fk", std::u16string(u"a,b"), "Parent", std::u16string(u"x,y"), tiaCascade,
                                 tiaSetNull);
    EXPECT_EQ(Lines(fromHeader.ChildColumns), (std::vector<std::string> {"$a", "$b"}));
    EXPECT_EQ(fromHeader.GetColumnsText(), "$a,$b");
    EXPECT_EQ(fromHeader.GetColumnsWide(), u"a,b");
    EXPECT_EQ(fromHeader.GetParentColumnsText(), "$x,$y");
    EXPECT_EQ(fromHeader.GetParentColumnsWide(), u"x,y");

    TVlxForeignKeyDef fromText("fk2", std::string("a,\"b c\""), "P", std::string("$k"), tiaReject,
                               tiaSetDefault);
    EXPECT_EQ(Lines(fromText.ChildColumns), (std::vector<std::string> {"a", "b c"}));
    EXPECT_EQ(Lines(fromText.ParentColumns), (std::vector<std::string> {"$k"}));

    std::unique_ptr<TVlxNamedDef> clone(fromHeader.Clone());
    auto* copy = dynamic_cast<TVlxForeignKeyDef*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "fk");
    EXPECT_EQ(copy->ParentTable, "Parent");
    EXPECT_EQ(copy->UpdateAction, tiaCascade);
    EXPECT_EQ(copy->DeleteAction, tiaSetNull);
    EXPECT_EQ(Lines(copy->ChildColumns), Lines(fromHeader.ChildColumns));
    EXPECT_EQ(Lines(copy->ParentColumns), Lines(fromHeader.ParentColumns));
}

TEST(VlxKeyDefs, NamedDefsOwnAndCheckTheirEntries)
{
    TVlxNamedDefs defs;
    defs.Add(new TVlxCandidateKeyDef("k", std::string("a"), false));
    EXPECT_EQ(defs.GetItem(0)->Name(), "k");
    // The qualified call reaches the base list's own Add, which accepts any TObject; the wrong
    // type surfaces only when GetItem casts the entry.
    defs.TkxObjectList::Add(new NotANamedDef);
    EXPECT_THROW(defs.GetItem(1), EInvalidCast);

    // Names are cut to 255 characters.
    TVlxCandidateKeyDef longName(std::string(300, 'n'), std::string("a"), false);
    EXPECT_EQ(longName.Name().size(), 255u);
}
