// The relation base's naming rules: index names and kinds by level, index
// numbers and slots, index and relation-table file names, table names from
// file names, and the limits that depend on the level.
#include "VlxRelation.h"

#include "SysFormat.h"
#include "SysText.h"
#include "VlxCollate.h"

namespace {

// The colon counts as a delimiter, so "C:orders" gives "orders" without its drive.
bool IsPathDelimiter(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// The name without its directory.
std::string WithoutDirectory(const std::string& path)
{
    size_t start = path.size();
    while (start > 0 && !IsPathDelimiter(path[start - 1]))
        --start;
    return path.substr(start);
}

// The extension of a file name (with its point), empty when it has none.
std::string ExtensionOf(const std::string& name)
{
    const std::string file = WithoutDirectory(name);
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

// Cuts only the last extension and keeps the directory. A point in a directory name doesn't count:
// "a.b/orders" comes back unchanged.
std::string WithoutExtension(const std::string& name)
{
    const std::string extension = ExtensionOf(name);
    return name.substr(0, name.size() - extension.size());
}

bool IsDigit1To9(char c)
{
    return c >= '1' && c <= '9';
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// "In" followed by a number above 0.
bool IsNumberedSystemRest(const std::string& rest)
{
    if (rest.size() < 3 || !SameText(rest.substr(0, 2), "In"))
        return false;
    int64_t number = 0;
    for (size_t i = 2; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return false;
        // The number is held at 1,000,000 at most, so a long row of digits can't overflow. Only
        // whether it is above 0 matters: "In0" fails, "In12" passes.
        number = std::min<int64_t>(number * 10 + (rest[i] - '0'), 1000000);
    }
    return number > 0;
}

} // namespace

namespace VlxRelation {

// Level 4 is the dividing line for this limit and the three below; levels under it share the
// smaller values.
int32_t MaxIndexSlots(int32_t level)
{
    return level >= 4 ? 50 : 15;
}

int32_t MaxKeyFields(int32_t level)
{
    return level >= 4 ? 256 : 10;
}

int32_t MaxKeySize(int32_t level)
{
    return level >= 4 ? 32767 : 512;
}

int32_t MaxNameLength(int32_t level)
{
    return level >= 4 ? 255 : 40;
}

} // namespace VlxRelation

// Gives the name of a system or numbered index. From level 4 on the names are fixed; below it they
// are the relation's file name plus an extension that carries the kind. Numbers without a name
// give an empty text. IndexNoFromName goes the other way, so both must change together.
std::string TVlxRelation::GetIndexName(int32_t indexNo)
{
    const int16_t level = GetLevel();
    if (level >= 4) {
        switch (indexNo) {
        case VlxRelation::kRecordNoIndex:
            return "sys_Inr";
        case VlxRelation::kRecordIdIndex:
            return "sys_Id";
        case VlxRelation::kPrimaryIndex:
            return "sys_Primary";
        default:
            if (indexNo >= 1 && indexNo <= 9)
                return "sys_In" + std::to_string(indexNo);
            return std::string();
        }
    }
    std::string base = WithoutExtension(WithoutDirectory(GetFileName()));
    // The file name is cut to 8 characters below level 2 and to 40 otherwise: at level 1
    // "orders_archive" becomes "orders_a".
    base = base.substr(0, level < 2 ? 8 : 40);
    if (indexNo == VlxRelation::kRecordNoIndex)
        return base + VlxRelation::kRecordNoIndexExt;
    if (indexNo == VlxRelation::kRecordIdIndex)
        return base + VlxRelation::kRecordIdIndexExt;
    if (indexNo >= 1 && indexNo <= 9)
        return base + VlxRelation::kNumberedIndexExt + std::to_string(indexNo);
    return std::string();
}

// Tells the kind of an index from its name alone. From level 4 on the prefix decides and an
// extension makes the name invalid; below level 4 the extension decides. GetIndexFileName picks
// the directory by this answer.
uint8_t TVlxRelation::GetIndexKind(const std::string& indexName)
{
    using namespace VlxRelation;
    const std::string extension = ExtensionOf(indexName);
    if (GetLevel() >= 4) {
        if (!extension.empty())
            return ikInvalid;
        if (StartsWithNoCase(indexName, "sys_")) {
            const std::string rest = indexName.substr(4);
            // "sys_Primary" matches none of these and is therefore ikOtherSystem, not ikSystem.
            if (SameText(rest, "Id") || SameText(rest, "Inr") || IsNumberedSystemRest(rest))
                return ikSystem;
            return ikOtherSystem;
        }
        // Unlike "sys_", this prefix is compared with its case: "tmp001" is temporary, "TMP001" is
        // a user index.
        if (indexName.compare(0, 3, "tmp") == 0)
            return ikTemporary;
        return ikUser;
    }
    if (extension.empty() || SameText(extension, kIndexExt) || SameText(extension, kUserIndexExt))
        return ikUser;
    // Fits the names TempIndexName makes below level 4, such as "orders.$07".
    if (extension.size() == 4 && extension[1] == '$')
        return ikTemporary;
    if (SameText(extension, kRecordNoIndexExt) || SameText(extension, kRecordIdIndexExt))
        return ikSystem;
    if (extension.size() == 4 && SameText(extension.substr(0, 3), kNumberedIndexExt)
        && IsDigit1To9(extension[3]))
        return ikSystem;
    return ikInvalid;
}

// Answers the number for a system or numbered index name, in any case of letters, and
// kNoIndexNumber for other names.
int32_t TVlxRelation::IndexNoFromName(const std::string& indexName)
{
    using namespace VlxRelation;
    if (GetLevel() >= 4) {
        if (SameText(indexName, "sys_Inr"))
            return kRecordNoIndex;
        if (SameText(indexName, "sys_Id"))
            return kRecordIdIndex;
        if (SameText(indexName, "sys_Primary"))
            return kPrimaryIndex;
        // Only one digit from 1 to 9 is accepted. "sys_In12" has no number here, although
        // GetIndexKind counts it as a system index.
        if (indexName.size() == 7 && StartsWithNoCase(indexName, "sys_In") && IsDigit1To9(indexName[6]))
            return indexName[6] - '0';
        return kNoIndexNumber;
    }
    const std::string extension = ExtensionOf(indexName);
    if (SameText(extension, kRecordNoIndexExt))
        return kRecordNoIndex;
    if (SameText(extension, kRecordIdIndexExt))
        return kRecordIdIndex;
    if (extension.size() == 4 && SameText(extension.substr(0, 3), kNumberedIndexExt)
        && IsDigit1To9(extension[3]))
        return extension[3] - '0';
    return kNoIndexNumber;
}

// Searches the slots for an index object of this name, without opening it or testing that it is
// open. A miss gives -1 and reports nothing; FindIndex is the variant that reports error 6.
int32_t TVlxRelation::FindOpenIndex(const std::string& indexName)
{
    std::string name = indexName;
    // Below level 4 index names carry their extension, so a name given without one gets the
    // default before the comparison.
    if (GetLevel() < 4 && ExtensionOf(name).empty())
        name += VlxRelation::kIndexExt;
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        const TVlxIndexFile* index = GetIndex(slot);
        if (index && CollateCompareStr(index->IndexName, name) == 0)
            return slot;
    }
    return -1;
}

int32_t TVlxRelation::FindIndex(const std::string& indexName)
{
    const int32_t slot = FindOpenIndex(indexName);
    if (slot >= 0)
        return slot;
    ReportError(6, indexName);
    return -6;
}

// Turns an index number into a slot. Numbers -1 to -3 pick entries 0 to 2 of systemSlots_;
// positive numbers count on from the highest system slot. With system slots 0, 1 and -1, index 1
// is slot 2; with all three at -1 it is slot 0. A positive number isn't checked against the last
// slot.
int32_t TVlxRelation::GetIndexSlot(int32_t indexNo)
{
    if (indexNo == 0)
        return -1;
    if (indexNo >= -3 && indexNo <= -1)
        return systemSlots_[-indexNo - 1];
    if (indexNo < 0)
        return -1;
    int32_t highest = -1;
    for (int8_t slot : systemSlots_)
        highest = std::max<int32_t>(highest, slot);
    return highest + indexNo;
}

// Number 7 gives "tmp007" from level 4 on and "orders.$07" below it. GetIndexKind knows the second
// form by its two characters after the "$" mark's point, which holds up to number 99.
std::string TVlxRelation::TempIndexName(int32_t number)
{
    if (GetLevel() >= 4)
        return Format("tmp%.3d", {number});
    return Format("%s.$%.2d", {WithoutExtension(WithoutDirectory(GetFileName())), number});
}

std::string TVlxRelation::GetIndexFileName(const std::string& indexName)
{
    const std::string directory = GetDirectory(GetIndexKind(indexName));
    // From level 4 on the index name doesn't contain the table, so the file name puts the table in
    // front: table "Orders" and index "sys_Id" give "Orders!sys_Id" plus the extension.
    if (GetLevel() >= 4)
        return directory + GetTableName() + "!" + indexName + VlxRelation::kIndexExt;
    if (ExtensionOf(indexName).empty())
        return directory + indexName + VlxRelation::kIndexExt;
    return directory + indexName;
}

std::string TVlxRelation::RelationTableFileName(const std::string& name)
{
    return (GetLevel() < 2 ? name.substr(0, 8) : name) + VlxRelation::kRelationTableExt;
}

std::string TVlxRelation::TableNameFromFileName(const std::string& fileName)
{
    // One copy: names are asked for this for every word a compile reads.
    size_t start = fileName.size();
    while (start > 0 && !IsPathDelimiter(fileName[start - 1]))
        --start;
    size_t end = fileName.size();
    const size_t dot = fileName.rfind('.');
    // Only the data extension is cut; another one stays part of the table name. The test against
    // start ignores a point in the directory.
    if (dot != std::string::npos && dot >= start && SameText(fileName.substr(dot), VlxRelation::kDataExt))
        end = dot;
    return fileName.substr(start, end - start);
}
