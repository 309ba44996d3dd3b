// The implementation side of the database client layer (namespace
// dbc_internals): the loader, status vector and exception classes, the
// parameter and reply buffers, the value conversions and the classes behind
// every DBC interface.
#pragma once

#include "Array.h"
#include "Blob.h"
#include "Database.h"
#include "DateConversions.h"
#include "Events.h"
#include "Exceptions.h"
#include "Loader.h"
#include "ParameterBuffers.h"
#include "Row.h"
#include "Service.h"
#include "Statement.h"
#include "Transaction.h"
#include "dbc.h"
