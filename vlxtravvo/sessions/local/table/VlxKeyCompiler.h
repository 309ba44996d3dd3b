// Key texts compiled into key descriptions: the one place where the tables
// and the local session turn the key of a candidate key, a foreign key or a
// record-id indication into the fields of an index key.
//
// A relation of a session with the engine language is compiled by the
// session's compiler (columns with directions and lengths, variables,
// expressions). Without one, a key text is a list of columns joined by ",":
// each item a column name, optionally written "$name" or "${name}", with a
// leading "-" for a descending field; every field takes its column's type
// and stored size, and anything else is refused as a syntax error.
//
// Results are 0 or a negated engine message number whose argument has been
// recorded in the session through the relation.
#pragma once

#include "VlxIndexFile.h"
#include "VlxTableHeaderData.h"

#include <cstdint>
#include <string>

class TVlxRelation;

namespace VlxKeyCompiler {

// Up to the level's number of key fields (256 from level 4, else 10).
// Without the compiler: 14 for a name that is no column, 162 for a column
// that cannot be a key field, 25 for an item that is not a column, 61 for
// too many fields, 11 when the fields are longer than the level allows.
int32_t CompileKeyFields(TVlxRelation& relation, const std::string& text, TVlxKeyDescription& description);
// The 10-field form of the header's key description; an empty text gives
// the empty description.
int32_t CompileKeyFields10(TVlxRelation& relation, const std::string& text,
                           TVlxHeaderKeyDescription& description);

} // namespace VlxKeyCompiler
