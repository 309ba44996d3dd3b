// Moving the inventory between the database and the model: the whole tree is
// read once at start, and every change is written at once.
#pragma once

#include "dbc.h"

#include <functional>

class Item;
class Location;

// Reads every location, item, property and note below the location (which
// carries its id already) into it. A location row that would be its own
// ancestor is skipped.
void LoadLocations(DBC::Database database, Location* location);

// Stores the location through SAVE_LOCATION; a new one (id 0) gets its id.
void SaveLocation(DBC::Database database, Location* location);

// Stores the item through SAVE_ITEM and replaces its property and note rows;
// a new one (id 0) gets its id. Raises JXError "No parent for item" for an
// item without a location and "Item ID not retrieved." when SAVE_ITEM
// answers nothing.
void SaveItem(DBC::Database database, Item* item);

// Runs a change of the stored item's photo rows in one transaction with the
// check that a save makes: the item's row is locked and its rows compared
// with those the item last read or wrote (StoreConflict, nothing written, on
// a difference); afterwards the item keeps the fingerprint of its new rows.
void ChangeItemPhotos(DBC::Database database, Item* item,
                      const std::function<void(DBC::Transaction)>& change);

// Delete the stored row (the database takes everything that hangs on it);
// nothing happens for an object with id 0. The model is not touched.
void DeleteLocation(DBC::Database database, Location* location);
void DeleteItem(DBC::Database database, Item* item);

// The smallest id in use among items and locations, -1 when there is none.
int GetLowestId(DBC::Database database);
