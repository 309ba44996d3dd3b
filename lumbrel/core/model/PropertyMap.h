// The named text properties of an item, and the process-wide store of
// property names they share.
//
// An inventory holds a handful of distinct property names repeated in every
// item, so an item keeps only a pointer to the one copy of each name
// (PropertyName) beside its values, in a vector sorted by name. It reads
// like a std::map<wxString, wxString> ordered by name: iterators give
// (name, value) pairs whose `first` is the name and `second` the value that
// may be changed in place. Unlike a std::map, adding a name moves the
// entries after it, so iterators are not kept across an insertion.
//
// Calls nothing but wxString and the standard library.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// A property name held once for the whole process: names with the same text
// are one object, compared and copied as a pointer. Names are never freed.
class PropertyName {
public:
    explicit PropertyName(const wxString& text);

    const wxString& Text() const { return *m_text; }

    bool operator==(const PropertyName& other) const { return m_text == other.m_text; }

private:
    const wxString* m_text;
};

// A name with its value. wxString has no move operations (moving one copies
// its text), so this moves by swapping the value: sorting, inserting or
// erasing names and growing a vector of them copy no texts.
template <class Name> struct NamedValue {
    NamedValue(Name name, const wxString& value) : name(name), value(value) {}
    NamedValue(const NamedValue&) = default;
    NamedValue(NamedValue&& other) noexcept : name(other.name) { value.swap(other.value); }
    NamedValue& operator=(const NamedValue&) = default;
    NamedValue& operator=(NamedValue&& other) noexcept
    {
        name = other.name;
        value.swap(other.value);
        return *this;
    }

    Name name;
    wxString value;
};

class PropertyMap {
    using Entry = NamedValue<const wxString*>;
    using Entries = std::vector<Entry>;

public:
    using key_type = wxString;
    using mapped_type = wxString;
    using value_type = std::pair<const wxString, wxString>;
    using reference = std::pair<const wxString&, wxString&>;
    using const_reference = std::pair<const wxString&, const wxString&>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    template <bool Const> class Iterator {
        using Base = std::conditional_t<Const, Entries::const_iterator, Entries::iterator>;

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = PropertyMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, PropertyMap::const_reference, PropertyMap::reference>;
        // What `->` gives: the pair itself, held for the expression.
        struct pointer {
            reference pair;
            const reference* operator->() const { return &pair; }
        };

        Iterator() = default;
        explicit Iterator(Base base) : m_base(base) {}
        // Every iterator is also a const_iterator.
        operator Iterator<true>() const { return Iterator<true>(m_base); }

        reference operator*() const { return reference(*m_base->name, m_base->value); }
        pointer operator->() const { return pointer {**this}; }
        Iterator& operator++()
        {
            ++m_base;
            return *this;
        }
        Iterator operator++(int) { return Iterator(m_base++); }
        Iterator& operator--()
        {
            --m_base;
            return *this;
        }
        Iterator operator--(int) { return Iterator(m_base--); }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_base == b.m_base; }

    private:
        friend class PropertyMap;
        Base m_base {};
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    iterator begin() { return iterator(m_entries.begin()); }
    iterator end() { return iterator(m_entries.end()); }
    const_iterator begin() const { return const_iterator(m_entries.begin()); }
    const_iterator end() const { return const_iterator(m_entries.end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    bool empty() const { return m_entries.empty(); }
    size_type size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

    iterator find(const wxString& name);
    const_iterator find(const wxString& name) const;
    size_type count(const wxString& name) const { return find(name) == end() ? 0 : 1; }
    // The value of the name, added empty when the name is new.
    wxString& operator[](const wxString& name);
    // Removes the name; returns how many entries went (0 or 1).
    size_type erase(const wxString& name);
    iterator erase(const_iterator position);

    // One name and value for Assign.
    using Loaded = NamedValue<PropertyName>;
    // Replaces every entry by the given ones, which may come in any order;
    // for a name given more than once the last value counts. The values are
    // moved out of the list, and the map takes no more room than it needs.
    void Assign(std::vector<Loaded>& entries);

    bool operator==(const PropertyMap& other) const;

private:
    // The first entry whose name is not less than the name.
    Entries::iterator LowerBound(const wxString& name);
    Entries::const_iterator LowerBound(const wxString& name) const;

    Entries m_entries;
};
