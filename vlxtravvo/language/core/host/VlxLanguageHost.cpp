// The answers of an accessor and a session host that serve no table
// built-ins: no marks, no engine tables, -187 ("This feature is not
// supported") for every operation.
#include "VlxLanguageHost.h"

namespace {

// Supplies fallback bodies for virtual methods, so that an implementation needs to override only
// the services it really has. Each body works without any state of its object: it answers the
// shared negative number, or null, false or an empty string where the return type has no room for
// an error number. Output parameters are set before the refusal, so a caller that skips the result
// check finds an empty text or a false flag and not the value of an earlier call.
constexpr int32_t kNotSupported = -187;

} // namespace

TVlxBookmarkList* IVlxAccessor::MarkList()
{
    return nullptr;
}

int32_t IVlxAccessor::SortMarks(const std::string&)
{
    return kNotSupported;
}

int32_t IVlxAccessor::FindKey(int32_t, const uint8_t*, bool& exact)
{
    exact = false;
    return kNotSupported;
}

int32_t IVlxAccessor::SetRangeText(int32_t, const std::u16string&, char16_t, const std::u16string&)
{
    return kNotSupported;
}

// An overriding accessor answers 1 for a filled text, so callers must test for a result above 0: a
// mere non-zero test would take this refusal for text.
int32_t IVlxAccessor::GetWideText(int32_t, std::u16string& text)
{
    text.clear();
    return kNotSupported;
}

int32_t IVlxAccessor::SetWideText(int32_t, const std::u16string&, bool)
{
    return kNotSupported;
}

int32_t IVlxAccessor::GetMemoString(int32_t, std::string& text, int32_t)
{
    text.clear();
    return kNotSupported;
}

int32_t IVlxAccessor::GetWideMemoString(int32_t, std::u16string& text, int32_t)
{
    text.clear();
    return kNotSupported;
}

int32_t IVlxAccessor::GetBlobString(int32_t, std::string& bytes, int32_t)
{
    bytes.clear();
    return kNotSupported;
}

int32_t IVlxAccessor::SetMemoString(int32_t, const std::string&)
{
    return kNotSupported;
}

int32_t IVlxAccessor::SetWideMemoString(int32_t, const std::u16string&)
{
    return kNotSupported;
}

int32_t IVlxAccessor::SetBlobString(int32_t, const std::string&)
{
    return kNotSupported;
}

// Size and failure share one return value: a negative answer must be ruled out before it is used
// as a length.
int64_t IVlxAccessor::GetBlobSize(int32_t)
{
    return kNotSupported;
}

TVlxFulltextResult* IVlxAccessor::GetFulltextResult() const
{
    return nullptr;
}

bool IVlxSessionHost::IsEngineTable(int32_t)
{
    return false;
}

std::string IVlxSessionHost::GetTableFolder(int32_t)
{
    return std::string();
}

int32_t IVlxSessionHost::StartTransaction()
{
    return kNotSupported;
}

int32_t IVlxSessionHost::EndTransaction(bool)
{
    return kNotSupported;
}

int32_t IVlxSessionHost::CreateTableLike(int32_t, const std::u16string&, int16_t, int32_t)
{
    return kNotSupported;
}

int32_t IVlxSessionHost::RebuildIndexes(int32_t)
{
    return kNotSupported;
}

int32_t IVlxSessionHost::RebuildLinkIndex(int32_t, int32_t, int32_t)
{
    return kNotSupported;
}

int32_t IVlxSessionHost::DropIndex(int32_t, int32_t)
{
    return kNotSupported;
}

int32_t IVlxSessionHost::AutoIncrement(int32_t, int32_t)
{
    return kNotSupported;
}

int32_t IVlxSessionHost::ExportDBase(int32_t, const std::string&, int32_t, bool)
{
    return kNotSupported;
}

int32_t IVlxSessionHost::ImportDBase(const std::string&, const std::string&)
{
    return kNotSupported;
}

void IVlxSessionHost::SetHalted(bool) {}

// The row callback is not called here, so only the result tells a refusal from a scan that found
// no combination.
int32_t IVlxSessionHost::ScanCombinations(TVlxDbContext&, const TVlxRelationSet&,
                                          const std::function<bool()>&)
{
    return kNotSupported;
}
