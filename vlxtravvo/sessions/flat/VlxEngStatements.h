// The statement list of the flat interface: slot n - 1 holds the statement
// of local handle n, or nothing. It owns its statements. No function of this
// system makes a local statement (statement handles come from servers); the
// list keeps the handle scheme whole for CloseStatement and CloseDatabase.
// Not guarded: used from the interface's calling thread only.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <memory>

namespace VlxEngStatements {

// Created at unit start (an existing list is emptied), freed at unit end.
void Create();
void Free();
// Stores a statement of a session in the first free slot: its handle
// (1..255), or 0 when none is free.
int32_t Add(int32_t sessionNo, std::unique_ptr<TObject> statement);
// nullptr for a handle that holds no statement.
TObject* Get(int32_t handle);
// The session of the statement, 0 when there is none.
int32_t SessionOf(int32_t handle);
// Empties the slot, freeing its statement.
void Close(int32_t handle);
void CloseSessionStatements(int32_t sessionNo);

} // namespace VlxEngStatements
