/*
 * Checks the memory stream's position and size rules, then uses it to carry a string list's text.
 */
#include "SysExceptions.h"
#include "TStream.h"
#include "TStringList.h"

#include <gtest/gtest.h>

TEST(TMemoryStream, ReadWriteSeek)
{
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.GetSize(), 5);
    EXPECT_EQ(s.Seek(0, soBeginning), 0);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_EQ(s.Seek(-2, soEnd), 3);
    // From position 3 only two bytes are left. Read would return a short count; ReadBuffer raises.
    EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
}

TEST(TMemoryStream, GapPastTheEndReadsAsZeros)
{
    TMemoryStream s;
    s.WriteBuffer("ab", 2);
    // Growing and shrinking first checks that the gap, bytes 2 to 9, reads as zeros even where the
    // stream had reached before.
    s.SetSize(1000);
    s.SetSize(2);
    s.Seek(10, soBeginning);
    s.WriteBuffer("z", 1);
    EXPECT_EQ(s.GetSize(), 11);
    EXPECT_EQ(s.AsString(), std::string("ab\0\0\0\0\0\0\0\0z", 11));
}

TEST(TMemoryStream, CopyAndStringLists)
{
    TMemoryStream a;
    TStringList lines;
    lines.Add("one");
    lines.Add("two");
    lines.SaveToStream(a);
    TMemoryStream b;
    // A count of 0 copies the whole source, although its position is at the end after saving.
    EXPECT_EQ(b.CopyFrom(a, 0), 10);
    EXPECT_EQ(b.AsString(), "one\r\ntwo\r\n");
    b.SetPosition(0);
    TStringList back;
    back.LoadFromStream(b);
    EXPECT_EQ(back.Count(), 2);
    EXPECT_EQ(back[1], "two");
}
