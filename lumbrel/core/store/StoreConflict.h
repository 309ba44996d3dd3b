// The refusal of a save, move or delete because another user changed or
// deleted the object (or the location it goes to) after this program read
// it.  Nothing of the command was stored; the caller tells the user and
// shows the inventory as it is stored now.
#pragma once

#include "JXError.h"

class StoreConflict : public JXError {
public:
    using JXError::JXError;
};
