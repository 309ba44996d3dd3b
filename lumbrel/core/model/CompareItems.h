// The ordering of the item list by the current sort column and direction.
#pragma once

class Item;

// Whether a goes before b.
bool CompareItems(const Item* a, const Item* b);
