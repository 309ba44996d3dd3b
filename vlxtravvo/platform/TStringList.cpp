/*
 * Holds lines of text, each with an object reference, and converts them to and from line text,
 * delimited text and name=value pairs. The TStrings methods work through virtual calls such as
 * Get, Put, InsertObject and Delete, so they do not depend on how a subclass stores its lines.
 * TStringList stores them in a vector. While its sorted flag is set, AddObject picks the place by
 * binary search, and Put and InsertObject raise because Find relies on the order. With the owning
 * flag set, deleting an entry or replacing its object also deletes the old object.
 */
#include "TStringList.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "SysText.h"
#include "TFileStream.h"
#include "TStream.h"

#include <algorithm>

namespace {

[[noreturn]] void IndexError(int32_t index)
{
    throw EListError(Format("List index out of bounds (%d)", {index}));
}

// Zero is not a blank, and neither are bytes from 128 up, whether char is signed or not.
bool IsBlank(char c)
{
    return c >= 1 && static_cast<unsigned char>(c) <= ' ';
}

} // namespace

// ---- TStrings ----

int32_t TStrings::AddObject(const std::string& s, TObject* object)
{
    const int32_t index = Count();
    InsertObject(index, s, object);
    return index;
}

int TStrings::CompareStrings(const std::string& a, const std::string& b) const
{
    return AnsiCompareText(a, b);
}

int32_t TStrings::IndexOf(const std::string& s) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

void TStrings::AddStrings(const TStrings& other)
{
    for (int32_t i = 0; i < other.Count(); ++i)
        AddObject(other.Get(i), other.GetObject(i));
}

void TStrings::Assign(const TStrings& other)
{
    // Clearing first would empty the source too when a list is assigned to itself.
    if (&other == this)
        return;
    Clear();
    AddStrings(other);
}

int32_t TStrings::IndexOfObject(const TObject* object) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TStrings::Exchange(int32_t a, int32_t b)
{
    const std::string sa = Get(a);
    TObject* oa = GetObject(a);
    Put(a, Get(b));
    PutObject(a, GetObject(b));
    Put(b, sa);
    PutObject(b, oa);
}

void TStrings::Move(int32_t from, int32_t to)
{
    if (from == to)
        return;
    const std::string s = Get(from);
    TObject* o = GetObject(from);
    Delete(from);
    InsertObject(to, s, o);
}

// Only the first separator splits a line: with "=", the line "a=b=c" has the name "a" and, in
// ValueFromIndex, the value "b=c". A line without a separator gives an empty string for both.
std::string TStrings::Names(int32_t index) const
{
    const std::string s = Get(index);
    const size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int32_t index) const
{
    const std::string s = Get(index);
    const size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int32_t TStrings::IndexOfName(const std::string& name) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        const std::string s = Get(i);
        const size_t p = s.find(NameValueSeparator);
        // A line without a separator is skipped, even if its whole text equals the name.
        if (p != std::string::npos && CompareStrings(s.substr(0, p), name) == 0)
            return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const
{
    const int32_t i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& name, const std::string& value)
{
    int32_t i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const std::string line = name + NameValueSeparator + value;
    if (i < 0)
        Add(line);
    else
        Put(i, line);
}

std::string TStrings::Text() const
{
    std::string r;
    for (int32_t i = 0; i < Count(); ++i) {
        r += Get(i);
        r += "\r\n";
    }
    return r;
}

void TStrings::SetText(const std::string& text)
{
    Clear();
    size_t i = 0;
    // Each pass takes one line, then at most one CR and one LF, so "a\r\n\r\nb" gives "a", "" and
    // "b". The closing CR LF that Text writes therefore creates no extra line.
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n')
            ++j;
        Add(text.substr(i, j - i));
        if (j < text.size() && text[j] == '\r')
            ++j;
        if (j < text.size() && text[j] == '\n')
            ++j;
        i = j;
    }
}

std::string TStrings::DelimitedText() const
{
    // A single empty line would otherwise join to nothing, which SetDelimitedText reads as no
    // lines at all.
    if (Count() == 1 && Get(0).empty())
        return std::string(2, QuoteChar);
    std::string r;
    for (int32_t i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        // The unsigned comparison keeps bytes from 128 up from counting as control characters.
        // With the default characters, the lines x and y z become x,"y z".
        const bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == QuoteChar || c == Delimiter;
        });
        if (quote)
            s = AnsiQuotedStr(s, QuoteChar);
        if (i > 0)
            r += Delimiter;
        r += s;
    }
    return r;
}

void TStrings::SetDelimitedText(const std::string& text)
{
    Clear();
    // A zero character ends the text, as it would a C string.
    const std::string t = text.substr(0, text.find('\0'));
    size_t p = 0;
    while (p < t.size() && IsBlank(t[p]))
        ++p;
    // Each pass reads one item and what separates it from the next. With a comma as delimiter, a
    // b,,c gives "a", "b", "" and "c": the blank ends the first item, and the second comma meets
    // an item of no length.
    while (p < t.size()) {
        std::string s;
        if (t[p] == QuoteChar) {
            s = AnsiExtractQuotedStr(t, p, QuoteChar);
        } else {
            const size_t start = p;
            while (p < t.size() && static_cast<unsigned char>(t[p]) > ' ' && t[p] != Delimiter)
                ++p;
            s = t.substr(start, p - start);
        }
        Add(s);
        while (p < t.size() && IsBlank(t[p]))
            ++p;
        if (p < t.size() && t[p] == Delimiter) {
            // A delimiter as the last character leaves nothing for another pass, so the empty item
            // behind it is added here: "a," gives "a" and "".
            if (p + 1 == t.size())
                Add("");
            do
                ++p;
            while (p < t.size() && IsBlank(t[p]));
        }
    }
}

std::string TStrings::CommaText() const
{
    // DelimitedText takes its characters from the fields, so a comma and a double quote stand in
    // for the call and the list's own characters are then put back.
    TStrings& self = const_cast<TStrings&>(*this);
    const char delimiter = Delimiter, quote = QuoteChar;
    self.Delimiter = ',';
    self.QuoteChar = '"';
    std::string r = DelimitedText();
    self.Delimiter = delimiter;
    self.QuoteChar = quote;
    return r;
}

void TStrings::SetCommaText(const std::string& text)
{
    const char delimiter = Delimiter, quote = QuoteChar;
    Delimiter = ',';
    QuoteChar = '"';
    // Adding an item can raise, for example on a duplicate under dupError. The list's own
    // characters are restored before the exception goes on, but the old lines are already cleared.
    try {
        SetDelimitedText(text);
    } catch (...) {
        Delimiter = delimiter;
        QuoteChar = quote;
        throw;
    }
    Delimiter = delimiter;
    QuoteChar = quote;
}

void TStrings::LoadFromStream(TStream& stream)
{
    // Reads only from the current position to the end. With nothing left there, SetText still
    // empties the list.
    const int64_t size = stream.GetSize() - stream.GetPosition();
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (!text.empty())
        stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    SetText(text);
}

void TStrings::SaveToStream(TStream& stream) const
{
    const std::string text = Text();
    stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& fileName)
{
    // Opening and reading come before SetText clears the list, so a failure in either leaves the
    // old lines in place.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& fileName) const
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

// ---- TStringList ----

TStringList::~TStringList()
{
    if (ownsObjects_)
        for (auto& item : items_)
            delete item.object;
}

void TStringList::Check(int32_t index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
}

std::string TStringList::Get(int32_t index) const
{
    Check(index);
    return items_[index].text;
}

void TStringList::Put(int32_t index, const std::string& s)
{
    // New text could break the order Find depends on. Objects play no part in it, so PutObject has
    // no such check.
    if (sorted_)
        throw EListError("Operation not allowed on sorted list");
    Check(index);
    items_[index].text = s;
}

TObject* TStringList::GetObject(int32_t index) const
{
    Check(index);
    return items_[index].object;
}

void TStringList::PutObject(int32_t index, TObject* object)
{
    Check(index);
    if (ownsObjects_ && items_[index].object != object)
        delete items_[index].object;
    items_[index].object = object;
}

void TStringList::InsertObject(int32_t index, const std::string& s, TObject* object)
{
    if (sorted_)
        throw EListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        IndexError(index);
    items_.insert(items_.begin() + index, Item {s, object});
}

int32_t TStringList::AddObject(const std::string& s, TObject* object)
{
    if (!sorted_) {
        items_.push_back(Item {s, object});
        return Count() - 1;
    }
    int32_t index;
    // Find gives the place that keeps the order. On a match, dupIgnore answers the existing index
    // and does not store the passed object, dupError raises, and dupAccept inserts before the
    // equal lines.
    if (Find(s, index)) {
        if (Duplicates == dupIgnore)
            return index;
        if (Duplicates == dupError)
            throw EListError("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + index, Item {s, object});
    return index;
}

void TStringList::Delete(int32_t index)
{
    Check(index);
    TObject* object = items_[index].object;
    // The entry leaves the list before its object is deleted, so a destructor that looks at the
    // list does not meet the dying object.
    items_.erase(items_.begin() + index);
    if (ownsObjects_)
        delete object;
}

void TStringList::Clear()
{
    std::vector<Item> old;
    old.swap(items_);
    if (ownsObjects_)
        for (auto& item : old)
            delete item.object;
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const
{
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

int32_t TStringList::IndexOf(const std::string& s) const
{
    if (!sorted_)
        return TStrings::IndexOf(s);
    int32_t index;
    return Find(s, index) ? index : -1;
}

// The lines must already be in CompareStrings order; this is not checked here.
bool TStringList::Find(const std::string& s, int32_t& index) const
{
    int32_t lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(items_[mid].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // With dupAccept the search goes on leftwards to the first equal line: in a, b, b, c,
            // a search for b matches at 1, rules out 0 and gives 1. Otherwise setting lo to mid
            // ends the loop, as hi is already mid - 1.
            if (c == 0) {
                found = true;
                if (Duplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    // Without a match this is the first line greater than s, or Count() when there is none.
    index = lo;
    return found;
}

void TStringList::Sort()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int32_t, int32_t)>& compare)
{
    // Sort positions, then rearrange: the comparison sees the list as it was.
    std::vector<int32_t> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int32_t i : order)
        sorted.push_back(items_[i]);
    items_.swap(sorted);
}

void TStringList::Exchange(int32_t a, int32_t b)
{
    Check(a);
    Check(b);
    // Whole items change places; going through PutObject would delete an owned object that is only
    // moving.
    std::swap(items_[a], items_[b]);
}

void TStringList::Move(int32_t from, int32_t to)
{
    if (from == to)
        return;
    Check(from);
    Check(to);
    if (sorted_)
        throw EListError("Operation not allowed on sorted list");
    // Works on the vector directly, because Delete would destroy an owned object on the way.
    const Item item = items_[from];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted && !sorted_)
        Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    caseSensitive_ = caseSensitive;
    // The comparison may now rank lines differently, and Find needs them in the new order.
    if (sorted_)
        Sort();
}
