/*
 * Keeps the tree of locations with raw pointers: a location deletes its children and items, and
 * the searches walk down from it depth-first. The parent link and the parent's children list are
 * separate records of one relation; AddChild and RemoveChild change both. Changes to the tree or
 * to a name also mark the shared item-list cache invalid, so that the next GetItems builds the
 * list anew.
 */
#include "Location.h"

#include "Item.h"

#include <algorithm>

// Storing the parent does not enter this location in the parent's children; that takes AddChild.
Location::Location(LocationType type, const wxString& name, int id, Location* parent,
                   const wxString& description)
    : m_parent(parent), m_id(id), m_type(type), m_name(name), m_description(description)
{
}

Location::~Location()
{
    // A child's destructor does not touch this list, so the loop stays valid. To delete a child on
    // its own, call RemoveChild first, or its pointer stays here and is deleted again.
    for (Location* child : m_children)
        delete child;
    m_children.clear();
    for (Item* item : m_items)
        delete item;
    m_items.clear();
    GetItemListCache().SetValid(false);
}

void Location::SetName(const wxString& name)
{
    m_name = name;
    GetItemListCache().SetValid(false);
}

void Location::SetParent(Location* parent)
{
    // Changes the upward link only, not the children list of either parent.
    m_parent = parent;
    GetItemListCache().SetValid(false);
}

void Location::AddChild(Location* child)
{
    child->m_parent = this;
    // Adding A, B and then a bin gives B, A, bin.
    if (child->GetType() == RecycleBinType)
        m_children.push_back(child);
    else
        m_children.push_front(child);
    GetItemListCache().SetValid(false);
}

void Location::RemoveChild(Location* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
    child->m_parent = nullptr;
    GetItemListCache().SetValid(false);
}

void Location::AddItem(Item* item)
{
    item->SetLocation(this);
    m_items.push_front(item);
    GetItemListCache().SetValid(false);
}

void Location::RemoveItem(Item* item)
{
    // The item is not deleted and keeps its old location pointer.
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it != m_items.end())
        m_items.erase(it);
    GetItemListCache().SetValid(false);
}

Location* Location::FindRecycleBin()
{
    if (m_type == RecycleBinType)
        return this;
    for (Location* child : m_children) {
        if (Location* bin = child->FindRecycleBin())
            return bin;
    }
    return nullptr;
}

bool IsAtOrBelow(const Location* location, const Location* ancestor)
{
    for (; location; location = location->GetParent())
        if (location == ancestor)
            return true;
    return false;
}

Location* Location::FindLocation(int id)
{
    if (m_id == id)
        return this;
    for (Location* child : m_children)
        if (Location* found = child->FindLocation(id))
            return found;
    return nullptr;
}

Item* Location::FindItem(int id) const
{
    for (Item* item : m_items)
        if (item->GetId() == id)
            return item;
    for (const Location* child : m_children)
        if (Item* found = child->FindItem(id))
            return found;
    return nullptr;
}
