// The memo and blob block files of a table, for their users in one include.
#pragma once

#include "VlxBlobFile.h"
#include "VlxBlockedBinaryFile.h"
#include "VlxMemoFile.h"
