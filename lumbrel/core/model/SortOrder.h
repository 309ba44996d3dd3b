// The sort column and direction of the item list.
#pragma once

class SortOrder {
public:
    // Choosing the current column again reverses the direction; another
    // column keeps it. Invalidates the item-list cache.
    void SetColumn(int column);

    int GetColumn() const { return m_column; }
    bool IsAscending() const { return m_ascending; }

    // Back to the state at start: "Name", ascending.
    void Reset();

private:
    int m_column = 0;
    bool m_ascending = true;
};

SortOrder& GetSortOrder();
