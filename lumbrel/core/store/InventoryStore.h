// Moving the inventory between the database and the model: the whole tree is
// read once at start, and every change is written at once.
#pragma once

#include "dbc.h"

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

// Delete the stored row (the database takes everything that hangs on it);
// nothing happens for an object with id 0. The model is not touched.
void DeleteLocation(DBC::Database database, Location* location);
void DeleteItem(DBC::Database database, Item* item);

// The smallest id in use among items and locations, -1 when there is none.
int GetLowestId(DBC::Database database);
