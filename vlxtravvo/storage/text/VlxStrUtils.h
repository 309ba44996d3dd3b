// The engine's shared text tools in one include:
//   VlxCollate.h      collation of names, keys and sort keys (CollateCompare...)
//   VlxCharTables.h   OEM (850) and ANSI (1252) tables and conversions
//   VlxLatin1.h       Latin-1 case mapping, identifier and letter classes, umlauts
//   VlxPattern.h      MatchPattern (LIKE with escape) and MatchWildcard (file masks)
//   VlxHtml.h         HTML entities and encoding
//   VlxLiteral.h      engine-language string literals
//   VlxNumText.h      FormatNumber, RoundToDecimals, float texts, Val..., RoundClamped
//   VlxStrRoutines.h  positions, replacing, trimming, caret parts, padding
//   VlxWideShortStr.h counted wide strings in buffers, WordIndexOf
//   VlxHeapBlocks.h   heap short strings and blocks, MemAvail, StackAvail, Delay
//   VlxFileNames.h    SplitPath, ComposeFileName, EraseFile, blob types, program path
//   VlxGuid.h         CompareGuids, GuidToText, TextToGuid
#pragma once

#include "VlxCharTables.h"
#include "VlxCollate.h"
#include "VlxFileNames.h"
#include "VlxGuid.h"
#include "VlxHeapBlocks.h"
#include "VlxHtml.h"
#include "VlxLatin1.h"
#include "VlxLiteral.h"
#include "VlxNumText.h"
#include "VlxPattern.h"
#include "VlxStrRoutines.h"
#include "VlxWideShortStr.h"
