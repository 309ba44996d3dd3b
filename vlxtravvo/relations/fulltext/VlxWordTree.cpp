/*
 * Keeps words in a height-balanced (AVL) binary tree whose nodes lie in one vector and refer to
 * each other by index, with -1 for no child. Insert descends recursively and repairs the balance
 * on the way back up, using the two rotations. Balance is the height of the right subtree minus
 * that of the left, and stays between -1 and 1 once an insert is done. Rotations change only
 * links, so a word's index stays valid until Clear.
 */
#include "VlxWordTree.h"

#include "VlxFulltextWords.h"

#include <algorithm>

int32_t TWordTree::Find(const std::string& word) const
{
    int32_t node = root_;
    while (node >= 0) {
        const TWordEntry& entry = entries_[static_cast<size_t>(node)];
        // Must order words exactly as InsertBelow does, or words in the tree would not be found.
        const int order = VlxFulltextWords::CompareWords(word, entry.Word, 0);
        if (order == 0)
            return node;
        node = order < 0 ? entry.Left : entry.Right;
    }
    return -1;
}

int32_t TWordTree::Insert(const std::string& word, bool& inserted)
{
    bool grew = false;
    int32_t found = -1;
    inserted = false;
    // A rotation at the top can make another node the root, so root_ is always reassigned. The
    // word's own index comes back through found.
    root_ = InsertBelow(root_, word, grew, found, inserted);
    return found;
}

// Returns the root of the subtree after the insert, which the caller must link in. grew tells the
// caller whether that subtree became taller and its own balance has to change.
int32_t TWordTree::InsertBelow(int32_t node, const std::string& word, bool& grew, int32_t& found,
                               bool& inserted)
{
    if (node < 0) {
        entries_.push_back(TWordEntry {});
        entries_.back().Word = word;
        found = static_cast<int32_t>(entries_.size()) - 1;
        inserted = true;
        grew = true;
        return found;
    }
    const int order = VlxFulltextWords::CompareWords(word, entries_[static_cast<size_t>(node)].Word, 0);
    if (order == 0) {
        found = node;
        grew = false;
        return node;
    }
    if (order < 0) {
        const int32_t left
            = InsertBelow(entries_[static_cast<size_t>(node)].Left, word, grew, found, inserted);
        // The reference is taken only after the recursion, because push_back may move the entries
        // and leave earlier references dangling.
        TWordEntry& entry = entries_[static_cast<size_t>(node)];
        entry.Left = left;
        if (!grew)
            return node;
        // From 1 to 0 the shorter side has caught up and the height is unchanged. From 0 to -1 the
        // subtree is taller, so grew stays true. At -2 a rotation brings back the height from
        // before the insert.
        if (--entry.Balance == 0) {
            grew = false;
        } else if (entry.Balance == -2) {
            grew = false;
            return RotateLeftHeavy(node);
        }
        return node;
    }
    const int32_t right = InsertBelow(entries_[static_cast<size_t>(node)].Right, word, grew, found, inserted);
    TWordEntry& entry = entries_[static_cast<size_t>(node)];
    entry.Right = right;
    if (!grew)
        return node;
    if (++entry.Balance == 0) {
        grew = false;
    } else if (entry.Balance == 2) {
        grew = false;
        return RotateRightHeavy(node);
    }
    return node;
}

int32_t TWordTree::RotateLeftHeavy(int32_t node)
{
    TWordEntry& n = entries_[static_cast<size_t>(node)];
    const int32_t leftIndex = n.Left;
    TWordEntry& left = entries_[static_cast<size_t>(leftIndex)];
    // Inserting c, b, a gets here with c at -2 and b at -1: b moves up and c becomes its right
    // child.
    if (left.Balance <= 0) {
        // Single rotation to the right.
        n.Left = left.Right;
        left.Right = node;
        n.Balance = 0;
        left.Balance = 0;
        return leftIndex;
    }
    // Double rotation: the left child's right child becomes the root.
    const int32_t pivotIndex = left.Right;
    // Inserting c, a, b gets here: b moves up between a and c. The pivot's subtrees go to the two
    // nodes, and the one that receives the shorter subtree leans to its other side.
    TWordEntry& pivot = entries_[static_cast<size_t>(pivotIndex)];
    left.Right = pivot.Left;
    n.Left = pivot.Right;
    pivot.Left = leftIndex;
    pivot.Right = node;
    n.Balance = pivot.Balance == -1 ? 1 : 0;
    left.Balance = pivot.Balance == 1 ? -1 : 0;
    pivot.Balance = 0;
    return pivotIndex;
}

int32_t TWordTree::RotateRightHeavy(int32_t node)
{
    TWordEntry& n = entries_[static_cast<size_t>(node)];
    const int32_t rightIndex = n.Right;
    TWordEntry& right = entries_[static_cast<size_t>(rightIndex)];
    if (right.Balance >= 0) {
        n.Right = right.Left;
        right.Left = node;
        n.Balance = 0;
        right.Balance = 0;
        return rightIndex;
    }
    // Mirror image of the double rotation above, reached for example by inserting a, c, b.
    const int32_t pivotIndex = right.Left;
    TWordEntry& pivot = entries_[static_cast<size_t>(pivotIndex)];
    right.Left = pivot.Right;
    n.Right = pivot.Left;
    pivot.Right = rightIndex;
    pivot.Left = node;
    n.Balance = pivot.Balance == 1 ? -1 : 0;
    right.Balance = pivot.Balance == -1 ? 1 : 0;
    pivot.Balance = 0;
    return pivotIndex;
}

void TWordTree::Clear()
{
    entries_.clear();
    root_ = -1;
}

// Visits the words in ascending order, with a stack in place of recursion. The visitor may change
// an entry's data but must not insert or clear, since the links are read again after each visit.
void TWordTree::ForEach(const std::function<void(TWordEntry&)>& visit)
{
    std::vector<int32_t> stack;
    int32_t node = root_;
    while (node >= 0 || !stack.empty()) {
        while (node >= 0) {
            stack.push_back(node);
            node = entries_[static_cast<size_t>(node)].Left;
        }
        node = stack.back();
        stack.pop_back();
        visit(entries_[static_cast<size_t>(node)]);
        node = entries_[static_cast<size_t>(node)].Right;
    }
}

int32_t TWordTree::HeightOf(int32_t node) const
{
    // Counted by walking the whole subtree, not derived from Balance; an empty tree has height 0
    // and a single word 1.
    if (node < 0)
        return 0;
    const TWordEntry& entry = entries_[static_cast<size_t>(node)];
    return 1 + std::max(HeightOf(entry.Left), HeightOf(entry.Right));
}

int32_t TWordTree::Height() const
{
    return HeightOf(root_);
}
