// The data-access layer's shared vocabulary: field types, dataset states,
// data events, fetch modes and results, bookmark flags and the option sets
// of locating, filtering, indexes and blob streams. Every unit of the layer
// includes this one; it includes only the platform's sets and objects.
#pragma once

#include "SysObject.h"
#include "SysSets.h"

#include <cstdint>
#include <vector>

class TDataSet;
class TField;
class TFields;
class TFieldDef;
class TFieldDefs;
class TDataSource;
class TDataLink;

// The 42 field types, in their ordinal order. Their names live in the
// namespace Db (Db::ftString): the engine's own column type codes carry some
// of the same names (ftString, ftDate, ftBlob ...) in the global namespace,
// and code that meets both must be able to include both.
namespace Db {
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
};
} // namespace Db
using Db::TFieldType;
constexpr int32_t kFieldTypeCount = Db::ftOraInterval + 1;

// The order matters: "dsEdit to dsNewValue" are the states in which field
// values may be written.
enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange,
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

enum TResyncModeFlag { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeFlag>;

// Where a record buffer stands: on a record, before the first, after the
// last, or a record being inserted.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TSet<TFieldAttribute>;

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TSet<TIndexOption>;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// What an error event answers: fail (raise the error), abort (end quietly)
// or retry the operation.
enum TDataAction { daFail, daAbort, daRetry };

// A record buffer: bytes whose layout only the dataset that allocated them
// knows.
using TRecordBuffer = uint8_t*;

// A bookmark: the bytes a dataset copies out of a record buffer; empty
// stands for no bookmark.
using TBookmark = std::vector<uint8_t>;

// Longest text a string field holds.
constexpr int32_t kMaxStringSize = 8192;
