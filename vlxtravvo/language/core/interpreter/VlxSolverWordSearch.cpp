// The word-table full-text built-ins of group 203: "MarkTable" (the hits
// of a search added to a table's marks), the unnamed 65 (the hits into a
// bit-set array variable), "ScanRecs" (the word table of a table built
// anew) and "ScanRec" (the words of the current record added).  The
// scanner of the relation base does the work; the language supplies the
// tables, the texts and its link-path follower.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "SysUnicode.h"
#include "VlxBitArray.h"
#include "SysText.h"
#include "VlxBookmarkList.h"
#include "WinPaths.h"
#include "VlxCodeFormat.h"
#include "VlxFullTextScanner.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolverValues.h"
#include "VlxVariables.h"
#include "kxUtils.h"
#include "TStringList.h"

using namespace VlxCode;

namespace {

using namespace VlxSolverValues;

// Reads the whole argument list first, in one of two shapes picked by the built-in's number, and
// does no work until the list is closed and the solver is executing. The scanning pair then feeds
// tables, columns and stop words to the scanner and answers with its result. The searching pair
// has the scanner set bits in a local hit array, turns the bits into record numbers and hands
// these to an array variable or to the table's marks. Tables travel as numbers while arguments are
// read and are looked up as relations only for execution.
enum : uint8_t {
    wsScanRecs = 59,
    wsMarkTable = 60,
    wsScanRec = 64,
    wsSearchIntoArray = 65,
};

// The search stores link table i in params.LinkTables[i] with no further check, so this limit must
// not exceed the size of that array.
constexpr int32_t kMaxLinkTables = 10;

// Null gives false, so the result of GetRelation can be passed unchecked. The extension is
// compared without regard to case: "pairs.rel" and "PAIRS.REL" both pass.
bool IsRelationTable(TVlxRelation* relation)
{
    return relation != nullptr && SameText(ExtractFileExt(relation->GetFileName()), ".rel");
}

} // namespace

void TVlxCoreSolver::CallWordSearchFunction(uint8_t number, TVlxVariant& value)
{
    const int32_t table = ReadTableArgument(40);
    const int32_t indexTable = ReadTableArgument(44);
    const bool scanning = number == wsScanRecs || number == wsScanRec;
    // Both argument shapes share these locals; whatever the chosen shape does not read keeps the
    // default given here.
    std::u16string search;
    std::string columnList;
    std::string excludedList;
    int32_t relationTable = 0;
    std::u16string alphabet;
    std::u16string operators;
    int64_t mask = 0;
    int64_t maxFrequency = 0;
    std::u16string contraIndex;
    int64_t scanMode = 0;
    int64_t memoryLimit = 0;
    int32_t variable = 0;
    std::vector<int32_t> linkTables;
    if (scanning) {
        relationTable = ReadTableArgument(44);
        Expect(44);
        // The scanner takes a column list as a length byte followed by the text: five characters
        // become six bytes, the first with the value 5. The excluded list below is built the same
        // way.
        if (Ok() && Accept(bcFields)) {
            const std::string text = ReadShortText();
            columnList = std::string(1, static_cast<char>(text.size())) + text;
        } else if (Ok()) {
            SetError(14);
        }
        // Each read consumes the next piece of the code, so the order of these lines is the order
        // of the arguments in the call and cannot be changed alone.
        alphabet = ReadStringArgument(44, u"", true);
        maxFrequency = ReadIntegerArgument(44, 0, true);
        contraIndex = ReadStringArgument(44, u"", true);
        scanMode = ReadIntegerArgument(44, 0, true);
        memoryLimit = ReadIntegerArgument(44, 0, true);
        mask = ReadIntegerArgument(44, 0, true);
        // The excluded columns come last and may be left out. Once their separator is there, a
        // field list must follow, or error 14 is set.
        if (Ok() && Accept(44)) {
            if (Accept(bcFields)) {
                const std::string text = ReadShortText();
                excludedList = std::string(1, static_cast<char>(text.size())) + text;
            } else {
                SetError(14);
            }
        }
    } else {
        search = ReadStringArgument(44, u"", false);
        alphabet = ReadStringArgument(44, u"", true);
        operators = ReadStringArgument(44, u"", true);
        mask = ReadIntegerArgument(44, 0, true);
        // Only the search into an array has this argument, and it is required there. The word is
        // the variable's number; the byte after it is read just to move past the element.
        if (number == wsSearchIntoArray && Ok()) {
            Expect(44);
            if (Ok() && Accept(bcArrayElement)) {
                variable = ReadWord();
                ReadByte();
            } else if (Ok()) {
                SetError(51);
            }
        }
        // Reading stops after ten link tables. With twelve in the call, the eleventh is left for
        // ExpectCloseParen to meet.
        while (Ok() && Peek(44) && static_cast<int32_t>(linkTables.size()) < kMaxLinkTables)
            linkTables.push_back(ReadTableArgument(44));
    }
    ExpectCloseParen();
    if (!Ok())
        return;
    // The result becomes an integer before the execution test, so a pass that only checks the call
    // still sees the right type.
    SetInt(value, 0);
    if (!IsExecuting())
        return;
    TVlxRelation* relation = GetRelation(table);
    TVlxRelation* words = GetRelation(indexTable);
    // Only the searched table is checked for both shapes. A missing word table is handled further
    // down, with error 58 when scanning and 49 when searching.
    if (relation == nullptr) {
        SetError(58, "#" + std::to_string(table));
        return;
    }

    if (scanning) {
        TVlxRelation* pairs = GetRelation(relationTable);
        // The word table is tested first, so if both tables are unusable the message names the
        // word table's number.
        if (words == nullptr || !IsRelationTable(pairs)) {
            SetError(58, "#" + std::to_string(words == nullptr ? indexTable : relationTable));
            return;
        }
        // This pointer keeps ownership; the parameters below borrow the raw list, so it has to
        // outlive the scanner call.
        std::unique_ptr<TStringList> stopWords = VlxFullTextScanner::LoadStopWords(WideToUtf8(contraIndex));
        // When scanning, the mask argument is a column number. Clamping makes -1 a 0 and 40000 a
        // 32767, where a bare cast would turn 40000 into -25536.
        const int16_t maskColumn = static_cast<int16_t>(std::clamp<int64_t>(mask, 0, 32767));
        TFullTextScanner scanner;
        int32_t result = 0;
        if (number == wsScanRecs) {
            TFullTextScanner::TBuildParams params;
            params.Table = relation;
            params.WordTable = words;
            params.RelationTable = pairs;
            params.ColumnList = columnList;
            params.ExcludedColumnList = excludedList;
            params.MemoryLimit = static_cast<int32_t>(std::clamp<int64_t>(memoryLimit, 0, INT32_MAX));
            params.Mode = static_cast<int16_t>(scanMode);
            params.StopWords = stopWords.get();
            params.MaxFrequency = static_cast<int32_t>(std::clamp<int64_t>(maxFrequency, 0, INT32_MAX));
            params.MaskColumn = maskColumn;
            params.ExtraChars = WideToAnsi(alphabet);
            IVlxSessionHost* host = Host();
            if (host != nullptr)
                params.RebuildLinkIndex
                    = [host, relationTable](TVlxRelation& pairTable, int32_t slot, bool withMask) {
                          // The scanner names an index by its slot, the host by its number. The
                          // slot of index 1 maps to 1 and a different slot to 2.
                          const int32_t indexNo = pairTable.GetIndexSlot(1) == slot ? 1 : 2;
                          return host->RebuildLinkIndex(relationTable, indexNo, withMask ? 1 : 0);
                      };
            result = scanner.BuildIndex(params);
        } else {
            // Adding one record needs the accessor, which supplies the record's buffer and number.
            IVlxAccessor* accessor = GetAccessor(table);
            if (accessor == nullptr) {
                SetError(58, "#" + std::to_string(table));
                return;
            }
            TFullTextScanner::TAddParams params;
            params.Table = relation;
            params.Record = accessor->GetRecordBuffer();
            params.RecordNo = accessor->GetRecordNo();
            params.WordTable = words;
            params.RelationTable = pairs;
            params.ColumnList = columnList;
            params.Mode = static_cast<int16_t>(scanMode);
            params.StopWords = stopWords.get();
            params.MaskColumn = maskColumn;
            params.ExtraChars = WideToAnsi(alphabet);
            result = scanner.AddRecord(params);
        }
        SetInt(value, result);
        return;
    }

    if (words == nullptr || !words->IsOpen()) {
        SetError(49, u"2");
        return;
    }
    // Stays null for a search into marks, and that null picks the destination at the end. A wrong
    // variable is found before the search runs and answers -51 as a value, not as an error.
    TVlxArrayVariable* array = nullptr;
    if (number == wsSearchIntoArray) {
        array = services_.Variables().GetArray(variable);
        if (array == nullptr || array->Type != ltBits) {
            SetInt(value, -51);
            return;
        }
    }
    // One bit per record, but at least one, so an empty table still gives the scanner an array to
    // work on.
    TVlxBitArray hits(std::max(relation->GetRecordCount(), 1), true);
    TFullTextScanner::TSearchParams params;
    params.WordTable = words;
    params.Text = WideToAnsi(search);
    params.Result = &hits;
    // Negative masks are kept here, unlike the column number used for scanning; 70000 becomes
    // 32767.
    params.Mask = static_cast<int16_t>(std::clamp<int64_t>(mask, -32768, 32767));
    // A link table that is not found leaves its place untouched, so the others keep the position
    // they had in the call.
    for (size_t i = 0; i < linkTables.size(); ++i)
        if (TVlxRelation* link = GetRelation(linkTables[i]))
            params.LinkTables[i] = link->GetHandle();
    params.Operators = WideToAnsi(operators);
    params.ExtraChars = WideToAnsi(alphabet);
    TFullTextScanner scanner;
    const int32_t found = scanner.Search(params);
    SetInt(value, found);
    // A negative answer goes to the caller as the value, and neither the array nor the marks are
    // changed.
    if (found < 0)
        return;
    // Bits count from 0 and records from 1: bit 0 stands for record 1, bit 4 for record 5.
    TVlxBookmarkList list;
    for (int32_t bit = 0; bit < hits.GetBitCount(); ++bit)
        if (hits.TestBit(bit))
            list.Add(bit + 1);
    // The array is cleared first, so its earlier bits do not survive; marks, in contrast, are
    // added to those already set.
    if (array != nullptr) {
        array->Array().Clear();
        array->FromBookmarks(list);
        return;
    }
    // Without an accessor or a mark list nothing is marked, but the value still holds the
    // scanner's answer.
    IVlxAccessor* accessor = GetAccessor(table);
    TVlxBookmarkList* marks = accessor != nullptr ? accessor->MarkList() : nullptr;
    if (marks != nullptr)
        for (int32_t slot = list.FirstIndex(); slot >= 0; slot = list.NextIndex(slot))
            marks->Add(list.Get(slot));
}
