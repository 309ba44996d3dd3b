// The catalogue of reserved words: every entry against an independent list
// (name, spelling, kind, code, parameters, required count, result), the
// table's order and counts, and the lookups.
#include "VlxResWords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "SysUnicode.h"
#include "VlxCollate.h"

namespace {

// name|spelling|kind|group|number|parameters|required count|result, in
// table order (UTF-8).
const char* const kCatalogue = R"words(
Ab|alias|operator|0|132||0|
Abs|primary|function|202|1|X: Real|0|Real
Access|primary|procedure|203|22|Table: Integer; Access: string|0|
Ähnlich|alias|operator|0|136||0|
Alles|alias|keyword|0|211||0|
and|primary|operator|0|44||0|
AndMarks|primary|keyword|203|53||0|
AnsiToOem|primary|function|201|27|AnsiStr: string|0|string
Arctan|primary|function|202|27|X: Real|0|Real
Asc|primary|function|201|9|Character: string|0|Integer
Ascii|primary|function|201|9|Character: string|0|Integer
Assigned|primary|function|207|91|Arg: Object|0|Integer
Avg|primary|operator|227|10||0|
bis|alias|keyword|0|129||0|
BitAnd|primary|function|207|68|O1, O2: Integer|0|Integer
BitAndNot|primary|function|207|70|O1, O2: Integer|0|Integer
BitNot|primary|function|207|84|O: Integer|0|Integer
BitOr|primary|function|207|71|O1, O2: Integer|0|Integer
BitShl|primary|function|207|86|O, N: Integer|0|Integer
BitShr|primary|function|207|87|O, N: Integer|0|Integer
BitXor|primary|function|207|85|O1, O2: Integer|0|Integer
BlobSize|primary|procedure|207|67|Field: TableField|0|Integer
Bold|primary|keyword|209|1||0|
Calc|primary|keyword|207|26||0|
Ceil|primary|keyword|202|28||0|
CgiGetParam|primary|keyword|201|40||0|
CgiWrite|primary|keyword|201|41||0|
CgiWriteHtm|primary|keyword|201|44||0|
CgiWriteLn|primary|keyword|201|42||0|
ChDir|primary|procedure|201|18|Directory: string|0|Integer
Choice|primary|function|0|213|Select: Integer; ...|0|Variant
Chr|primary|function|202|10|Code: Integer|0|string
ClearBlob|primary|procedure|207|7|Field: TableField|0|
ClearDat|primary|procedure|203|47|Table: Integer|0|Integer
Clip2Text|primary|procedure|207|62||0|
Close|primary|procedure|204|8|FileHdToken: Integer|0|
ClrArray|primary|procedure|207|49|Arg: Array|0|
CombineDateTime|primary|function|200|15|ADate: Date; ATime: Time|0|DateTime
Compile|primary|procedure|201|24|ModuleFile: string|0|Integer
Contains|primary|procedure|203|187|Table: Integer; FullTextExpression: String|0|Integer
ConvBlob|primary|keyword|203|61||0|
CopyBlob|primary|procedure|207|6|Field: TableField; FileName: String|0|Integer
CopyMemo|primary|procedure|207|5|Field: TableField; FileName: String; CharSet: Integer|0|Integer
Cos|primary|function|202|6|X: Real|0|Real
Count|primary|procedure|227|9|E: Expression|0|Integer
CountRecs|primary|procedure|0|219|E: Search-Condition|0|Integer
CreateObject|primary|keyword|207|82||0|
CreateOleObject|primary|procedure|207|83|ClassName: string|0|ComObject
CurrentRecordId|primary|function|203|72|Table: Integer|0|Integer
C_Form|primary|keyword|0|88||0|
DateStr|primary|function|200|5|Value: Date|0|String
DateTimeStr|primary|function|200|8|Value: DateTime; Precision: Integer|1|string
DateTimeVal|primary|function|200|9|DateTimeStr: String|0|DateTime
DatToDbf|primary|procedure|203|63|Table: Integer; DBaseFile: string|0|Integer
Day|primary|function|200|1|TimeStamp: DateTime|0|Integer
DayOfWeek|primary|function|200|6|TimeStamp: DateTime|0|string
DbDir|primary|function|203|48|Table: Integer|0|string
DbfToDat|primary|procedure|207|81|DBaseFile, VLXFile: string|0|Integer
DbName|primary|procedure|203|16|Table: Integer|0|string
Default|primary|keyword|0|223||0|
DelFile|primary|procedure|201|4|FileName: string|0|Integer
DelIndex|primary|procedure|203|30|Table, IndexNo: Integer|0|Integer
DelMark|primary|procedure|203|13|Table, RecordNo: Integer|0|
DelMarks|primary|procedure|203|14|Table: Integer|0|
DelMemo|primary|procedure|202|24|Active: Integer|0|
DelRec|primary|procedure|203|9|Table, RecordNo: Integer|0|Integer
DigitStr|primary|function|202|11|Number: Real|0|string
Div|primary|operator|0|154||0|Integer
EditOff|primary|procedure|203|34|Table: Integer|0|
EditOn|primary|procedure|203|33|Table: Integer|0|Integer
EmbedBlob|primary|procedure|207|66|BlobField: TableField; FileName: String|0|Integer
Enthält|alias|keyword|0|134||0|
EnumStr|primary|function|203|90|Table, FieldNo, EnumValue: Integer|0|String
EnumVal|primary|function|203|91|Table, FieldNo: Integer; EnumName: String|0|Integer
EoT|primary|procedure|204|7|FileHdToken: Integer|0|Integer
Equal|primary|keyword|0|130||0|
EsGibt|alias|keyword|0|218||0|
EVL|primary|keyword|0|75||0|
Exchange|primary|function|207|28|S, Old, New: string|0|string
ExecMacro|primary|procedure|0|220|Module, Expression|0|Variant
ExecProg|primary|procedure|207|51|Source|0|Integer
Exists|primary|keyword|0|218||0|
Exp|primary|function|202|8|X: Real|0|Real
Fields|primary|keyword|0|221||0|
FileNo|primary|procedure|207|9||0|Integer
FileNr|primary|procedure|207|9||0|Integer
FileSize|primary|procedure|203|10|Table: Integer|0|Integer
FillStr|primary|function|207|73|Str, FillStr: String; Length: Integer|0|String
FindRec|primary|procedure|203|6|Table: Integer; Searched, Index: string; Mode: Integer|0|Integer
FindTable|primary|function|207|15|TableName: String|0|Integer
First|primary|operator|227|1||0|
FirstRec|primary|procedure|203|2|Table: Integer|0|
Floor|primary|keyword|202|29||0|
Frac|primary|function|202|2|X: Real|0|Real
From|primary|keyword|0|127||0|
FSum|primary|keyword|207|41||0|
FullTextRank|primary|procedure|203|188|Table: Integer; FullTextExpression: String|0|Integer
GenIndex|primary|procedure|203|29|Table: Integer; IndexDef, IndexName: String; Unique: Integer; Capacity: Integer|0|
GetDir|primary|function|202|17|Drive: Integer|0|string
GetEnv|primary|function|201|11|VariableName: string|0|string
GetField|primary|procedure|203|42|Table, FieldNo: Integer|0|string
GetLinkedFile|primary|procedure|207|80|Field|0|String
GetMarks|primary|procedure|203|50|Table: Integer; var Marks|0|
GetPara|primary|function|201|25|Cmd: string|0|Integer
GetRec|primary|procedure|203|51|Table: Integer; Data: Record|0|Integer
GetSize|primary|function|201|38|FileName: String|0|Integer
GetType|primary|function|203|36|Table, FieldNo: Integer|0|string
GotoXY|primary|procedure|207|29|X, Y: Integer|0|
Greater|primary|operator|0|133||0|
Groß|alias|function|201|3|S: string|0|string
Größer|alias|operator|0|133||0|
Halt|primary|procedure|207|31||0|
Has|primary|operator|0|134||0|
Hat|alias|operator|0|134||0|
HexStr|primary|function|207|88|Value: Integer; Digits: Integer|1|String
High|primary|procedure|207|1|Dimension: Integer; Array|0|Integer
HL|primary|keyword|0|73||0|
Hour|primary|function|200|10|Value: DateTime|0|Integer
in|primary|keyword|0|138||0|
InArray|primary|procedure|207|46|Value: Variant; Array: Variant[]|0|Integer
IndDef|primary|function|203|28|Table, IndexNo, Options: Integer|0|string
IndName|primary|function|203|27|Table, IndexNo: Integer|0|string
IndNo|primary|function|203|31|Table: Integer|0|Integer
IndNr|alias|function|203|31|Table: Integer|0|Integer
InitFont|primary|procedure|201|35|Definition: string|0|
Int|primary|function|202|3|Value: Real|0|Integer
IntervalBound|primary|function|200|14|TimeStamp: DateTime; Interval, Bound: Integer; Offset: DateTime|2|DateTime
IsFile|primary|function|201|15|FileName: string|0|Integer
IsMark|primary|function|203|11|Table, RecNo: Integer|0|Integer
ist|alias|keyword|0|130||0|
IsUndef|primary|procedure|207|89|Value: Variant|0|Integer
Italic|primary|procedure|209|2|Value: Integer|0|
Jahr|alias|function|200|3|TimeStamp: DateTime|0|Integer
Klein|alias|function|201|46|Str: string|0|string
Kleiner|alias|keyword|0|128||0|
Label|primary|function|203|17|Table, ColNo: Integer; Complete: Integer|0|string
LabelNo|primary|function|203|37|Table: Integer; ColumnName: string|0|Integer
LabelNr|alias|function|203|37|Table: Integer; ColumnName: string|0|Integer
Länge|alias|function|201|5|Str: String|0|Integer
Last|primary|procedure|227|2||0|
LastRec|primary|procedure|203|3|Table: Integer|0|Integer
LeftStr|primary|function|207|35|Str: String; Count: Integer|0|string
Length|primary|function|201|5|Str: String|0|Integer
Less|primary|keyword|0|128||0|
Like|primary|keyword|0|135||0|
Link|primary|procedure|0|217|SearchCondition|0|Integer
LinkBlob|primary|procedure|207|38|Column: TableField; FileName: String; Format: Integer|0|Integer
LinkCount|primary|procedure|0|219|SearchCondition|0|Integer
Links|alias|function|207|35|Str: string; Count: Integer|0|string
LinkSum|primary|procedure|0|222|Column: TableField|0|Real
Lock|primary|procedure|203|39|Table, ForWrite, DontWait: Integer|0|Integer
Log|primary|function|202|7|Value: Real|0|Real
LoopRecs|primary|procedure|0|217|Cond: Search-Condition|0|Integer
Lower|primary|function|201|46|Str: string|0|string
LTrim|primary|function|206|15|Str: string|0|string
L_Form|primary|keyword|0|89||0|
MakeDate|primary|function|200|17|Year, Month, Day: Integer|0|Date
MakeDateTime|primary|function|200|19|Year, Month, Day, Hour, Minute, Second, Millisecond: Integer|0|DateTime
MakeDir|primary|procedure|201|17|Directory: String|0|Integer
MakeTime|primary|function|200|18|Hour, Minute, Second, Millisecond: Integer|0|Time
MarkRel|primary|procedure|207|47|Table, RelTable: Integer|0|Integer
MarkTable|primary|procedure|203|60|Table, IndexTable: Integer; SearchExpr: String; ExtABC, Operators: String; Mask: Integer; RelTable: Integer|0|Integer
Max|primary|operator|227|5||0|
MaxFile|primary|function|207|14||0|Integer
MaxLabel|primary|function|203|38|Table: Integer|0|Integer
MaxN|primary|operator|227|7||0|
Mean|primary|operator|227|10||0|
Memo2Html|primary|procedure|207|59|Memo: Field; FileName, BaseURL, FirstPicture, DefaultPicture, BackPicture: String|0|String
MemoLen|primary|procedure|207|63|MemoLen: Field|0|Integer
MemoStr|primary|procedure|207|57|Memo: Field; Length: Integer|0|String
Millisecond|primary|function|200|13|TimeStamp: DateTime|0|Integer
Millisekunde|alias|function|200|13|Zeitstempel: DateTime|0|Integer
Min|primary|keyword|227|6||0|
MinN|primary|keyword|227|8||0|
Minute|primary|function|200|11|TimeStamp: DateTime|0|Integer
Mod|primary|keyword|0|153||0|
ModifyRec|primary|procedure|203|77|Table: Integer|0|
Monat|alias|function|200|2|TimeStamp: DateTime|0|Integer
Month|primary|function|200|2|TimeStamp: DateTime|0|Integer
MoveBegin|primary|procedure|203|73|Table: Integer|0|
MoveEnd|primary|procedure|203|76|Table: Integer|0|
NetId|primary|function|207|50||0|String
NetUsers|primary|function|203|44|Table: Integer|0|Integer
NewGuid|primary|function|207|90||0|String
NewRec|primary|procedure|203|78|Table: Integer|0|
NewTable|primary|procedure|203|55|Table: Integer; NewTableName: String; FirstRecordId, TableLeveToken: Integer|0|Integer
NextRec|primary|procedure|203|4|Table: Integer|0|Integer
NHandles|primary|procedure|207|56||0|Integer
Nicht|alias|keyword|0|126||0|
NLoop|primary|procedure|0|215|Variable, UpperBound: Integer; Expression1, Expression2, ...|0|Integer
NMarks|primary|function|203|15|Table: Integer|0|Integer
not|primary|keyword|0|126||0|
Note|primary|function|207|2|Text: String|0|String
NotMarks|primary|procedure|203|54|Table: Integer; Bookmarks: Integer[]|0|Integer
Not_Equal|primary|keyword|0|131||0|
Now|primary|function|207|34||0|Time
NTimes|primary|function|207|27|Str: string; Count: Integer|0|String
Oder|alias|keyword|0|92||0|
OemToAnsi|primary|function|201|26|Text: String|0|String
or|primary|keyword|0|92||0|
ParamStr|primary|function|202|25|ParamNo: Integer|0|String
Pick|primary|operator|227|3||0|
PlaySound|primary|keyword|207|37|BlobField: Field|0|Integer
Pos|primary|function|206|1|SubStr, Str: string|0|Integer
PostRec|primary|procedure|203|79|Table: Integer|0|Integer
PrevRec|primary|procedure|203|5|Table: Integer|0|Integer
PrimFile|primary|procedure|203|21|Table: Integer|0|Integer
Print|primary|procedure|0|210|Output format|0|Integer
PrivDir|primary|function|207|52||0|String
PutMarks|primary|procedure|203|49|Table: Integer; Bookmarks: Integer[]|0|
PutRec|primary|procedure|203|52|Table: Integer; Buffer: Record|0|Integer
Random|primary|function|202|4|High: Integer|0|Integer
Read|primary|procedure|204|5|FileHandle, Count: Integer|0|String
ReadLn|primary|procedure|204|6|FileHandle: Integer|0|String
ReadMemo|primary|procedure|207|3|Field: MemoField; FileName: String; Mode: Integer|0|Integer
ReadNext|primary|procedure|203|74|Table: Integer|0|Integer
ReadPrev|primary|procedure|203|75|Table: Integer|0|Integer
ReadRec|primary|procedure|203|7|Table, RecordNo: Integer|0|Integer
RealVal|primary|function|201|47|S: String|0|Real
Rechts|primary|function|207|36|Str: string; Count: Integer|0|string
RecNo|primary|procedure|203|25|Table: Integer|0|Integer
RecNr|alias|procedure|203|25|Table: Integer|0|Integer
Redim|primary|procedure|207|43|var Array; Rank1, Rank2, Rank3, Rank4, Rank5, Rank6, Rank7, Rank8, Rank9, Rank10: Integer|0|
RegenAll|primary|procedure|203|23|Table: Integer|0|Integer
RegenInd|primary|procedure|203|41|Table, IndexNo: Integer|0|Integer
RelIndex|primary|procedure|207|48|RelTable, IndexNo: Integer|0|Integer
RemDir|primary|procedure|201|19|Directory: String|0|Integer
Reset|primary|procedure|204|1|FileName: String|0|Integer
Rewrite|primary|procedure|204|2|FileName: String|0|Integer
RightStr|primary|function|207|36|Str: string; Count: Integer|0|string
RollBack|primary|procedure|203|20|Table: Integer|0|Integer
Round|primary|function|207|22|Number: Real; Precision: Integer|0|Real
RTrim|primary|function|206|16|Str: string|0|string
R_Form|primary|operator|0|90||0|
Scan|primary|function|206|2|PartialString, Str: string|0|Integer
ScanRec|primary|procedure|203|64|MainTable, IndexTable, RelTable: Integer; Fields(Column1 [, Column2, ..ColumnN]); ExtABC: String; MaxFrequency: Integer; ContraIndex: String; Mode: Integer|0|Integer
ScanRecs|primary|procedure|203|59|MainTable, IndexTable, RelTable: Integer; Fields(Column1 [, Column2, ..ColumnN]); ExtABC: String; MaxFrequency: Integer; ContraIndex: String; Mode: Integer|0|Integer
Second|primary|function|200|12|TimeStamp: DateTime|0|Integer
Sekunde|alias|function|200|12|TimeStamp: DateTime|0|Integer
Sel|primary|function|0|216||0|
SetAuto|primary|procedure|203|45|Table, StartValue: Integer|0|Integer
SetField|primary|procedure|203|43|Table, FieldNo: Integer; Value: String|0|
SetFilter|primary|procedure|203|62|Table: Integer; LowerBound: String [; UpperBound: String]|0|
SetMark|primary|procedure|203|12|Table, RecNo: Integer|0|Integer
SetPara|primary|procedure|201|21|ControlCommands: String|0|
SetRecord|primary|procedure|203|56|SourceTable, TargetTable: Integer|0|Integer
similar|primary|operator|0|136||0|
Sin|primary|function|202|5|Value: Real|0|Real
SortMark|primary|procedure|203|35|Table: Integer; IndexDefinition: String|0|
Soundex|primary|function|201|1|Str: string|0|string
Sqrt|primary|function|202|9|Value: Real|0|Real
Str|primary|function|207|30|Value: Real; Width, Precision: Integer; ThousandSeparator, FillChar, DecimalChar: String|1|String
StrSort|primary|procedure|207|17|List: String[]; Index: Integer|0|Integer
Stunde|alias|function|200|10|Hour: DateTime|0|Integer
Sub|primary|procedure|0|218||0|
SubPath|primary|function|206|10|WholeString, PartialString: String|0|String
Subst|primary|procedure|207|74|OldString, NewString: String|0|Integer
Sum|primary|operator|227|4||0|
SumRecs|primary|keyword|0|222|Expr: Expression|0|Real
Swap|primary|function|201|6|S: String|0|String
Tag|alias|function|200|1|TimeStamp: DateTime|0|Integer
TAppend|primary|procedure|204|9|FileName: String|0|Integer
TestBit|primary|function|207|10|Number, BitPos: Integer|0|Integer
TestKeys|primary|function|201|30||0|
TestLn|primary|procedure|201|37|S: String|0|String
Text2Clip|primary|procedure|207|61||0|
TimeStr|primary|function|200|4|Value: DateTime; Precision: Integer|1|String
Today|primary|function|207|33||0|Date
ToHtml|primary|function|207|75|S: String|0|String
TransOff|primary|procedure|203|19|Table: Integer|0|Integer
TransOn|primary|procedure|203|18|Table: Integer|0|Integer
und|alias|operator|0|44||0|
ungleich|alias|operator|0|131||0|
Unlock|primary|procedure|203|40|Table, LockType: Integer|0|
Upper|alias|function|201|3|S: string|0|string
upto|primary|operator|0|129||0|
UserNo|primary|function|207|25||0|Integer
Val|primary|function|201|22|S: String|0|Real
ValStr|primary|function|201|23|S: String|0|String
VL|primary|operator|0|74||0|
von|alias|operator|0|127||0|
VX|primary|operator|0|76||0|
Week|primary|function|200|7|TimeStamp: DateTime|0|Integer
WeekDayNo|primary|function|200|16|TimeStamp: DateTime|0|Integer
Wert|alias|function|207|26|Expression|0|Variant
WhereX|primary|function|207|39||0|Integer
WhereY|primary|function|207|40||0|Integer
wie|alias|operator|0|135||0|
Write|primary|procedure|204|3|FileHdToken: Integer; S: String|0|String
Writeln|primary|procedure|204|4|FileHdToken: Integer; S: String|0|String
WriteRec|primary|procedure|203|8|Table, RecNo: Integer|0|Integer
XMal|primary|function|207|27|Str: string; Count: Integer|0|string
XWert|primary|procedure|0|213|Select: Integer; ...|0|Variant
Year|primary|function|200|3|TimeStamp: DateTime|0|Integer
ZCount|primary|operator|227|12||0|
ZSum|primary|operator|227|11||0|
Zugewiesen|alias|function|207|91|Arg: Object|0|Integer
)words";

// One line of kCatalogue, split and converted so that it can be compared with a TVlxResWord field
// by field. The texts are owned copies, while the table entry holds only pointers to its texts.
struct Row {
    // Windows-1252 like the table, converted from the UTF-8 of the list; the same holds for
    // Params.
    std::string Name;
    uint8_t Spelling;
    uint16_t Kind;
    // Group and Number are plain int, as std::stoi delivers them, and are compared with the
    // table's uint8_t fields by value.
    int Group;
    int Number;
    std::string Params;
    // Kept as written in the table: 0 stands for "all parameters required" and is not replaced by
    // the actual count. ResWordRequiredCount does that replacement.
    int Required;
    std::string Result;
};

// Splits the list into lines and each line at the bars. The rows keep the order of the lines, so
// row i - 1 belongs to table index i, which the comparison in EveryEntryMatchesTheCatalogue relies
// on. A bar can't occur inside a parameter text, since it would shift the cells behind it.
std::vector<Row> CatalogueRows()
{
    // Looked up with at() below, so a misspelt kind in the list throws std::out_of_range and fails
    // the test instead of passing for some other kind.
    static const std::map<std::string, uint16_t> kinds = {{"keyword", rwKeyword},
                                                          {"function", rwFunction},
                                                          {"operator", rwOperator},
                                                          {"procedure", rwProcedure}};
    std::vector<Row> rows;
    std::istringstream lines(kCatalogue);
    std::string line;
    while (std::getline(lines, line)) {
        // The raw string starts with a line break right after its opening bracket, so the first
        // line read is empty and must be skipped.
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '|'))
            cells.push_back(cell);
        // std::getline delivers no cell after a final bar. "Ab|alias|operator|0|132||0|" therefore
        // splits into seven cells, and this adds the empty eighth one for the result. Without it,
        // cells[7] would lie outside the vector for each entry that returns nothing.
        cells.resize(8);
        // Any spelling other than "primary" counts as an alias. The result text is taken over
        // without conversion, because the result types in the list are plain ASCII, where UTF-8
        // and Windows-1252 agree.
        rows.push_back({Utf8ToAnsi(cells[0]), cells[1] == "primary" ? rwPrimary : rwAlias, kinds.at(cells[2]),
                        std::stoi(cells[3]), std::stoi(cells[4]), Utf8ToAnsi(cells[5]), std::stoi(cells[6]),
                        cells[7]});
    }
    return rows;
}

} // namespace

TEST(ReservedWords, EveryEntryMatchesTheCatalogue)
{
    const std::vector<Row> rows = CatalogueRows();
    // This has to be an assertion that stops the test: the loop indexes rows up to kResWordCount -
    // 1, and with a shorter list it would read past the end of the vector.
    ASSERT_EQ(rows.size(), size_t(kResWordCount));
    // Table indices run from 1 to kResWordCount inclusive; ResWord refuses 0. The vector of rows
    // counts from 0, hence the i - 1.
    for (int32_t i = 1; i <= kResWordCount; ++i) {
        const Row& row = rows[static_cast<size_t>(i - 1)];
        const TVlxResWord& word = VlxParse::ResWord(i);
        // Names the current word in each failure reported from the loop body; without it a
        // mismatch would not show which of the 297 entries it belongs to.
        SCOPED_TRACE(AnsiToUtf8(row.Name));
        // The table side is a const char*, the row side a std::string, so the characters are
        // compared and not the addresses. The same goes for Params and ResultType.
        EXPECT_EQ(word.Name, row.Name);
        EXPECT_EQ(word.Spelling, row.Spelling);
        EXPECT_EQ(word.Kind, row.Kind);
        EXPECT_EQ(word.Group, row.Group);
        EXPECT_EQ(word.Number, row.Number);
        EXPECT_EQ(word.Params, row.Params);
        EXPECT_EQ(word.RequiredCount, row.Required);
        EXPECT_EQ(word.ResultType, row.Result);
        // Found by its own name under its own code (the first equal entry
        // probed may be a synonym of the same name and code).
        uint8_t group = 0, number = 0;
        // A failed lookup leaves group and number unwritten, so the test stops here instead of
        // comparing the zeros they start with.
        ASSERT_TRUE(VlxParse::FindResWordByName(row.Name, group, number));
        EXPECT_EQ(group, row.Group);
        EXPECT_EQ(number, row.Number);
    }
}

// SearchResWordIndex halves the table and depends on this order; a word in the wrong place could
// make itself or others impossible to find. The order is not that of the bytes: C_Form stands
// behind CurrentRecordId, though the underscore has a smaller code than any lower-case letter. A
// new word has to go where the collation puts it.
TEST(ReservedWords, SortedByTheEngineCollation)
{
    // Each step looks at a neighbouring pair, so the loop ends one entry early: with i = 297, the
    // call for i + 1 would break the precondition of ResWord.
    for (int32_t i = 1; i < kResWordCount; ++i) {
        const std::string a = VlxParse::ResWord(i).Name;
        const std::string b = VlxParse::ResWord(i + 1).Name;
        // Strictly less, so two entries that are equal under the full collation are refused as
        // well. This comparison takes accents into account, unlike the one used for the lookup.
        EXPECT_LT(CollateCompareStr(a, b), 0) << AnsiToUtf8(a) << " / " << AnsiToUtf8(b);
    }
}

// Guards the table as a whole against lost, doubled or regrouped entries. An intended change to
// the table means adjusting these numbers together with kResWordCount and the list above.
TEST(ReservedWords, CountsByGroupAndKind)
{
    std::map<int, int> entries;
    // A set per group drops repeated numbers, so its size gives the codes in use, while entries
    // counts the words. The two differ wherever several words share one code.
    std::map<int, std::set<int>> codes;
    std::map<uint16_t, int> kinds;
    // Group and number have to be taken as a pair, because numbers repeat between groups: 1 is Day
    // in group 200 and Abs in group 202.
    std::set<std::pair<int, int>> distinct;
    for (int32_t i = 1; i <= kResWordCount; ++i) {
        const TVlxResWord& word = VlxParse::ResWord(i);
        ++entries[word.Group];
        codes[word.Group].insert(word.Number);
        ++kinds[word.Kind];
        distinct.insert({word.Group, word.Number});
    }
    // With 297 words and 258 codes, 39 words repeat a code that another word already has. The
    // second figures of the groups below add up to the same 258.
    EXPECT_EQ(distinct.size(), 258u);
    // For each group, the number of words and then the number of distinct codes. Group 227 has 13
    // words but 12 codes, since Avg and Mean are both number 10; group 203 has 72 and 69 because
    // of the pairs IndNo/IndNr, LabelNo/LabelNr and RecNo/RecNr.
    const std::map<int, std::pair<int, int>> expected = {
        {0, {54, 35}}, {200, {25, 19}}, {201, {32, 28}}, {202, {17, 17}}, {203, {72, 69}},
        {204, {9, 9}}, {206, {5, 5}},   {207, {68, 62}}, {209, {2, 2}},   {227, {13, 12}},
    };
    // Only the expected groups are visited, but their word counts add up to 297, the number of
    // entries the loop went through. A word in some further group would therefore leave one of
    // these counts too small.
    for (const auto& [group, counts] : expected) {
        // For a group with no entries, operator[] adds a count of 0, so the comparison fails in
        // the normal way and no exception is thrown.
        EXPECT_EQ(entries[group], counts.first) << group;
        EXPECT_EQ(int(codes[group].size()), counts.second) << group;
    }
    // The four kinds add up to the whole table: 116 + 115 + 40 + 26 = 297, so an entry with any
    // other kind would show up here as a missing one.
    EXPECT_EQ(kinds[rwFunction], 116);
    EXPECT_EQ(kinds[rwProcedure], 115);
    EXPECT_EQ(kinds[rwKeyword], 40);
    EXPECT_EQ(kinds[rwOperator], 26);
}

TEST(ReservedWords, LookupsByNameIgnoreCaseAndAccents)
{
    // The three spellings differ in their bytes, so each is a separate key in the memory of
    // FindResWordIndex, and a remembered answer for one can't stand in for the search of another.
    for (const char* name : {"\xE4hnlich", "Ahnlich", "AHNLICH"}) {
        // The search halves 1..297 and probes 149, 74, 37, 18, 9 and then 4, where the entry
        // compares equal. The index is 1-based, so this is the fourth word of the list.
        EXPECT_EQ(VlxParse::FindResWordIndex(name), 4) << name;
        // Both start at 9, a value that is neither of the expected ones. The expected group is 0,
        // so starting from 0 would hide a lookup that never writes it.
        uint8_t group = 9, number = 9;
        // The call above has just stored this name, so here the index comes from the remembered
        // answers of this thread and not from a second search.
        ASSERT_TRUE(VlxParse::FindResWordByName(name, group, number));
        EXPECT_EQ(group, 0);
        EXPECT_EQ(number, 136);
    }
    // Left without a value on purpose of the calls below: FindResWordByName returns false before
    // writing to them, and nothing here reads them afterwards.
    uint8_t group, number;
    EXPECT_FALSE(VlxParse::FindResWordByName("Nosuchword", group, number));
    // An empty name is an ordinary miss: the search ends with index 0, which FindResWordByName
    // turns into false.
    EXPECT_FALSE(VlxParse::FindResWordByName("", group, number));
    // Only the first 255 characters of a name take part.
    EXPECT_FALSE(VlxParse::FindResWordByName(std::string(300, 'a'), group, number));
}

TEST(ReservedWords, AccentsOnlyOrderTheTableNotTheLookup)
{
    // The full collation puts a plain text before its accented forms...
    EXPECT_LT(CollateCompareStr("Ahnlich", "\xC4hnlich"), 0);
    // ...which the lookup's comparison leaves out.
    EXPECT_EQ(CollateCompare("Ahnlich", 7, "\xC4hnlich", 7, collateNoAccentOrder), 0);
    // Ahnlich and Alles match entries 4 and 5. They must keep their order even when accents are
    // left out, otherwise the binary search would turn into the wrong half. The numbers are the
    // text lengths, which CollateCompare takes separately.
    EXPECT_LT(CollateCompare("Ahnlich", 7, "Alles", 5, collateNoAccentOrder), 0);
    // Case and accent differ at the same time here, and both spellings still have to end at the
    // same entry.
    EXPECT_EQ(VlxParse::FindResWordIndex("Enthalt"), VlxParse::FindResWordIndex("ENTH\xC4LT"));
    // The two spellings don't even have the same length: seven letters against six, because the
    // sharp s compares equal to ss. The literal is split before "er" since e is a hexadecimal
    // digit and would be drawn into the \xDF escape.
    EXPECT_EQ(VlxParse::FindResWordIndex("Grosser"),
              VlxParse::FindResWordIndex("Gr\xF6\xDF"
                                         "er"));
}

TEST(ReservedWords, LookupsByCode)
{
    // FindResWordByCode returns the first entry with the code whatever its spelling. Day comes
    // before its alias Tag, so it is found here; for 0/136 the same function would return the
    // alias Ähnlich, which stands before similar. To get the text for a code, use
    // ResWordNameByCode, which passes over aliases.
    EXPECT_EQ(VlxParse::ResWord(VlxParse::FindResWordByCode(200, 1)).Name, std::string("Day"));
    EXPECT_EQ(VlxParse::ResWordNameByCode(200, 1), "Day");
    // A miss is -1 here but 0 in FindResWordIndex, so a caller can't test both in the same way.
    // Neither value may be passed on to ResWord, which demands at least 1.
    EXPECT_EQ(VlxParse::FindResWordByCode(200, 250), -1);
    // Codes without a primary spelling turn back into no name.
    EXPECT_EQ(VlxParse::ResWordNameByCode(0, 211), "");
    // Two words carry this code, Groß and Upper, and both are aliases, so the scan runs through
    // the whole table and returns an empty name.
    EXPECT_EQ(VlxParse::ResWordNameByCode(201, 3), "");
    EXPECT_EQ(VlxParse::ResWordNameByCode(0, 132), "");
    // The first primary entry in table order wins: 0/217 is "Link" and "LoopRecs".
    EXPECT_EQ(VlxParse::ResWordNameByCode(0, 217), "Link");
    // The code is shared with und, which is an alias and so is never chosen when code is turned
    // back into text.
    EXPECT_EQ(VlxParse::ResWordNameByCode(0, 44), "and");
}

TEST(ReservedWords, ParameterCountsAndSignatures)
{
    const int32_t str = VlxParse::FindResWordIndex("Str");
    // The count comes from the separators in the text: "Value: Real; Width, Precision: Integer;
    // ThousandSeparator, FillChar, DecimalChar: String" has two semicolons and three commas, plus
    // one makes 6. Separators count wherever they stand, also inside brackets: SetFilter with its
    // optional "[; UpperBound: String]" gives 3.
    EXPECT_EQ(VlxParse::ResWordParamCount(str), 6);
    // The entry sets a required count of 1, so only Value must be given and the other five
    // parameters are optional.
    EXPECT_EQ(VlxParse::ResWordRequiredCount(str), 1);
    const int32_t abs = VlxParse::FindResWordIndex("Abs");
    EXPECT_EQ(VlxParse::ResWordParamCount(abs), 1);
    // Here the entry holds 0, so the required count falls back to the number of parameters, 1.
    EXPECT_EQ(VlxParse::ResWordRequiredCount(abs), 1);
    EXPECT_EQ(VlxParse::ResWordKind(abs), rwFunction);
    EXPECT_EQ(VlxParse::ResWordSignature(abs), "(X: Real): Real");
    // An empty text has to be caught before the separators are counted, since "plus one" would
    // otherwise report one parameter for Now.
    EXPECT_EQ(VlxParse::ResWordParamCount(VlxParse::FindResWordIndex("Now")), 0);
    // Without parameters the brackets are left out altogether, and the signature starts with the
    // colon of the result.
    EXPECT_EQ(VlxParse::ResWordSignature(VlxParse::FindResWordIndex("Now")), ": Time");
    EXPECT_EQ(VlxParse::ResWordSignature(VlxParse::FindResWordIndex("Close")), "(FileHdToken: Integer)");
    // Alles has neither parameters nor a result, which would leave the signature empty, so the
    // fixed text takes its place. It is Windows-1252 with \xFC for the umlaut; the literal is
    // split because the c that follows is a hexadecimal digit.
    EXPECT_EQ(VlxParse::ResWordSignature(VlxParse::FindResWordIndex("Alles")),
              "*Weder Parameter noch R\xFC"
              "ckgabewert*");

    TVlxResWords copy;
    // Replaces whatever the list held before. The entries are copied, but their texts are not: the
    // pointers in the copy lead to the same strings as those in the table.
    VlxParse::CopyResWords(copy);
    // Stops the test on a wrong size, because the element read next exists only if all 297 entries
    // are there.
    ASSERT_EQ(copy.size(), size_t(kResWordCount));
    // The copy is an ordinary vector counting from 0, so the last word, index 297 for ResWord, is
    // element 296 here.
    EXPECT_EQ(std::string(copy[296].Name), "Zugewiesen");
}
