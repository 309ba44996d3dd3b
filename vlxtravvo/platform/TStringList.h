// String lists of the run-time: TStrings holds the list algorithms (names
// and values, text, comma text), TStringList stores the lines with an
// object reference each and can keep them sorted.
//
// Comma text: reading joins the lines with the delimiter (","), quoting in
// the quote character (", inner quotes doubled) every line that holds a
// character up to the space, the quote or the delimiter; a list of one empty
// line reads as "". Setting clears the list and splits the text: blanks
// (characters 1..32) around items are skipped and also end an unquoted item,
// a quoted item runs to its closing quote (doubled quotes give one), and a
// delimiter at the very end adds an empty item.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStream;

class TStrings : public TObject {
public:
    virtual int32_t Count() const = 0;
    virtual std::string Get(int32_t index) const = 0;
    virtual void Put(int32_t index, const std::string& s) = 0;
    virtual TObject* GetObject(int32_t index) const = 0;
    virtual void PutObject(int32_t index, TObject* object) = 0;
    virtual void InsertObject(int32_t index, const std::string& s, TObject* object) = 0;
    virtual void Delete(int32_t index) = 0;
    virtual void Clear() = 0;
    virtual int32_t AddObject(const std::string& s, TObject* object);
    virtual int32_t IndexOf(const std::string& s) const;
    // Compares two lines the way the list does (default: without case).
    virtual int CompareStrings(const std::string& a, const std::string& b) const;

    int32_t Add(const std::string& s) { return AddObject(s, nullptr); }
    void Insert(int32_t index, const std::string& s) { InsertObject(index, s, nullptr); }
    void AddStrings(const TStrings& other);
    void Assign(const TStrings& other);
    int32_t IndexOfObject(const TObject* object) const;
    virtual void Exchange(int32_t a, int32_t b);
    virtual void Move(int32_t from, int32_t to);
    std::string operator[](int32_t index) const { return Get(index); }
    void BeginUpdate() {}
    void EndUpdate() {}

    // "name=value" lines.
    std::string Names(int32_t index) const;
    std::string ValueFromIndex(int32_t index) const;
    int32_t IndexOfName(const std::string& name) const;
    std::string Values(const std::string& name) const;
    // An empty value deletes the line.
    void SetValue(const std::string& name, const std::string& value);

    // Lines each ended by CR LF; setting splits at CR LF, CR or LF.
    std::string Text() const;
    void SetText(const std::string& text);
    std::string CommaText() const;
    void SetCommaText(const std::string& text);
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& text);

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    // Whole files (EFOpenError / EFCreateError when they cannot be opened).
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    char Delimiter = ',';
    char QuoteChar = '"';
    char NameValueSeparator = '=';
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
    ~TStringList() override;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    int32_t Count() const override { return static_cast<int32_t>(items_.size()); }
    std::string Get(int32_t index) const override;
    void Put(int32_t index, const std::string& s) override;
    TObject* GetObject(int32_t index) const override;
    void PutObject(int32_t index, TObject* object) override;
    void InsertObject(int32_t index, const std::string& s, TObject* object) override;
    void Delete(int32_t index) override;
    void Clear() override;
    int32_t AddObject(const std::string& s, TObject* object) override;
    int32_t IndexOf(const std::string& s) const override;
    int CompareStrings(const std::string& a, const std::string& b) const override;
    void Exchange(int32_t a, int32_t b) override;
    void Move(int32_t from, int32_t to) override;

    // Binary search of a sorted list: true when found; index is where the
    // line is or would be inserted.
    bool Find(const std::string& s, int32_t& index) const;
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int32_t, int32_t)>& compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive);
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }
    TDuplicates Duplicates = dupIgnore;

private:
    struct Item {
        std::string text;
        TObject* object;
    };
    void Check(int32_t index) const;
    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
};
