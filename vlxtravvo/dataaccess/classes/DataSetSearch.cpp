// TDataSet: bookmarks, finding, and the generic Locate and Lookup that walk
// the records.
#include "DBErrors.h"
#include "DataSet.h"
#include "SysText.h"

namespace {

// Decides which fields RecordMatches compares as strings; the case and partial-key options take
// effect for these types and are ignored for the others. A GUID counts as text, so its key has to
// be spelled the way the field's AsWideString gives it.
bool IsTextType(TFieldType type)
{
    switch (type) {
    case Db::ftString:
    case Db::ftFixedChar:
    case Db::ftWideString:
    case Db::ftFixedWideChar:
    case Db::ftMemo:
    case Db::ftFmtMemo:
    case Db::ftWideMemo:
    case Db::ftGuid:
        return true;
    default:
        return false;
    }
}

// The key value of the i-th key field: an item of an array, or the value
// itself for the only field.
const Variant& KeyValue(const Variant& values, int32_t index)
{
    if (values.IsArray())
        return values.Item(index);
    // A plain value can serve key field 0 alone. With two key fields, a record that matches on the
    // first asks for index 1 and the search raises instead of accepting half a key.
    if (index != 0)
        throw EVariantError("Variant or safe array index out of bounds");
    return values;
}

// Holds the controls' updates back while it lives.
class QuietControls {
public:
    explicit QuietControls(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    // Runs on early returns and on exceptions too, so the constructor's DisableControls is paired
    // with an EnableControls on each way out of a search.
    ~QuietControls() { dataSet_.EnableControls(); }
    QuietControls(const QuietControls&) = delete;
    QuietControls& operator=(const QuietControls&) = delete;

private:
    TDataSet& dataSet_;
};

} // namespace

bool TDataSet::BookmarkAvailable()
{
    // An open state and a non-empty dataset are not enough: the active buffer must itself be
    // flagged bfCurrent, otherwise GetBookmark answers with an empty bookmark.
    return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty()
        && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark()
{
    if (!BookmarkAvailable() || bookmarkSize_ <= 0)
        return {};
    TBookmark bookmark(static_cast<size_t>(bookmarkSize_));
    GetBookmarkData(ActiveBuffer(), bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    // GetBookmark returns an empty bookmark when there is no position to keep. Going to one leaves
    // the dataset alone: CheckBrowseMode is not reached and no scroll event fires.
    if (bookmark.empty())
        return;
    CheckBrowseMode();
    Fire(BeforeScroll, this);
    InternalGotoBookmark(bookmark.data());
    Resync({rmExact, rmCenter});
    Fire(AfterScroll, this);
}

bool TDataSet::BookmarkValid(const TBookmark&)
{
    return false;
}

int32_t TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&)
{
    return 0;
}

bool TDataSet::FindRecord(bool, bool)
{
    return false;
}

bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const Variant& values,
                             TLocateOptions options)
{
    for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i) {
        TField* field = fields[static_cast<size_t>(i)];
        const Variant& key = KeyValue(values, i);
        // A null or empty key matches only a null field, and a null field matches no other key, so
        // the conversions below see values on both sides.
        if (key.IsNull() || key.IsEmpty()) {
            if (!field->IsNull())
                return false;
            continue;
        }
        if (field->IsNull())
            return false;
        bool same;
        if (IsTextType(field->DataType())) {
            std::u16string text = field->AsWideString();
            std::u16string wanted = key.AsWideString();
            if (options.Contains(loCaseInsensitive)) {
                text = WideUpperCase(text);
                wanted = WideUpperCase(wanted);
            }
            // With loPartialKey the key "Sm" matches "Smith", but the field text "S" does not
            // match "Sm", since compare takes just the characters that are there. An empty key
            // string matches every text that is not null.
            same = options.Contains(loPartialKey) ? text.compare(0, wanted.size(), wanted) == 0
                                                  : text == wanted;
        } else if (field->DataType() == Db::ftBoolean) {
            same = field->AsBoolean() == key.AsBoolean();
        } else if (field->DataType() == Db::ftDate || field->DataType() == Db::ftTime
                   || field->DataType() == Db::ftDateTime) {
            same = field->AsDateTime() == key.AsDateTime();
        } else if (key.VarType() == varInteger || key.VarType() == varInt64) {
            // Whole-number keys are compared as 64-bit integers, because a double cannot hold each
            // of them exactly: 9007199254740993 would become 9007199254740992. Float and currency
            // fields are compared as doubles instead, so that 2.5 is not cut to 2 and taken for
            // the key 2.
            same = field->DataType() == Db::ftFloat || field->DataType() == Db::ftCurrency
                ? field->AsFloat() == key.AsDouble()
                : field->AsLargeInt() == key.AsInt64();
        } else {
            same = field->AsFloat() == key.AsDouble();
        }
        if (!same)
            return false;
    }
    return true;
}

// Walks from the first record to the first match and stays there; without a
// match the dataset goes back where it was.
bool TDataSet::LocateRecord(const std::string& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    if (fields.empty())
        return false;
    // Has to be taken before First moves the dataset, as it is the only record of the old
    // position.
    const TBookmark start = GetBookmark();
    bool found = false;
    QuietControls quiet(*this);
    First();
    while (!Eof()) {
        if (RecordMatches(fields, keyValues, options)) {
            found = true;
            break;
        }
        Next();
    }
    if (!found) {
        if (start.empty())
            First();
        else
            GotoBookmark(start);
    }
    return found;
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options)
{
    return LocateRecord(keyFields, keyValues, options);
}

Variant TDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                         const std::string& resultFields)
{
    CheckBrowseMode();
    const TBookmark start = GetBookmark();
    // Null stays the answer when nothing matches. LocateRecord has then gone back by itself, so
    // only a successful search has to return to the start here.
    Variant result = Variant::Null();
    QuietControls quiet(*this);
    if (LocateRecord(keyFields, keyValues, {})) {
        // The result is read while the match is still the current record; after GotoBookmark the
        // fields would give the values of the starting record.
        result = FieldValues(resultFields);
        if (start.empty())
            First();
        else
            GotoBookmark(start);
    }
    return result;
}

Variant TDataSet::FieldValues(const std::string& fieldNames)
{
    std::vector<TField*> fields;
    GetFieldList(fields, fieldNames);
    // One field gives its plain value; any other number gives an array in the order of the field
    // list.
    if (fields.size() == 1)
        return fields[0]->AsVariant();
    std::vector<Variant> values;
    for (TField* field : fields)
        values.push_back(field->AsVariant());
    return Variant::ArrayOf(std::move(values));
}
