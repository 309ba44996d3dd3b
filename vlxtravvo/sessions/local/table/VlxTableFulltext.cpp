// The full-text indexes of a relation-level table: the one place where the
// table reaches its list of full-text indexes (creating, opening, rebuilding,
// finding and searching them, their names for the index name list, and the
// words of records that the record operations add, remove and move).
//
// Calls the full-text index list of the relation layer, and the session for
// dictionary tables.
#include "VlxTable.h"

#include "SysUnicode.h"
#include "VlxFulltextIndexList.h"
#include "VlxTableSession.h"

namespace VlxTable {

TVlxFulltextHost FulltextHost(IVlxTableSession* session)
{
    TVlxFulltextHost host;
    if (session == nullptr)
        return host;
    // A dictionary table is found among the session's open relations, or
    // opened with its relation tables and every right.
    host.FindDictionary = [session](const std::string& name, bool) -> TVlxRelation* {
        int32_t relationNo = session->FindRelation(name);
        if (relationNo <= 0)
            relationNo = session->OpenTable(AnsiToWide(name), std::u16string(), false, false, true,
                                            static_cast<int16_t>(0xF8FF));
        return relationNo > 0 ? session->GetRelation(relationNo) : nullptr;
    };
    return host;
}

} // namespace VlxTable

// ---------------------------------------------------------------- the list

int32_t TVlxTable::CreateFulltextIndex(const std::string& name, const std::string& columnNames,
                                       const TProgress& progress, const std::string& dictionaryName)
{
    return fulltext_->Create(name, columnNames, progress, dictionaryName);
}

int32_t TVlxTable::AddNewFulltextIndex(const std::string& name, const std::string& columnNames,
                                       const TProgress& progress, const std::string& dictionaryName)
{
    return fulltext_->AddNew(name, columnNames, progress, dictionaryName);
}

int32_t TVlxTable::AddFulltextIndex(const std::string& name)
{
    return fulltext_->Add(name);
}

int32_t TVlxTable::OpenFulltextIndex(int32_t number)
{
    return fulltext_->Open(number);
}

bool TVlxTable::IsFulltextIndexOpen(int32_t number)
{
    return fulltext_->IsOpen(number);
}

int32_t TVlxTable::OpenDictionary(int32_t number)
{
    return fulltext_->OpenDictionary(number);
}

int32_t TVlxTable::ResolveFulltextColumns(int32_t number)
{
    return fulltext_->ResolveColumns(number);
}

int32_t TVlxTable::RebuildFulltextIndex(int32_t number, const TProgress& progress)
{
    return fulltext_->Rebuild(number, progress);
}

int32_t TVlxTable::RebuildFulltextIndexes()
{
    return fulltext_->RebuildAll();
}

TVlxFulltextIndex* TVlxTable::GetFulltextIndex(int32_t number)
{
    return fulltext_->Get(number);
}

int32_t TVlxTable::GetFulltextIndexCount()
{
    return fulltext_->GetCount();
}

std::vector<std::string> TVlxTable::GetFulltextNames() const
{
    std::vector<std::string> names;
    for (int32_t number = 1; number <= fulltext_->GetCount(); ++number)
        if (const TVlxFulltextIndex* index = fulltext_->Get(number))
            names.push_back(index->IndexName);
    return names;
}

int16_t TVlxTable::FindFulltextIndex(const std::string& name)
{
    return fulltext_->Find(name);
}

int32_t TVlxTable::SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text, int32_t,
                                       int16_t kind, TVlxFulltextResult* result)
{
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    const int32_t found = fulltext_->Search(indexName, text, kind, result);
    EndRead();
    return found;
}

bool TVlxTable::HasFulltextIndexes() const
{
    return fulltext_->HasIndexes();
}

void TVlxTable::SetFulltextRecordNo(int32_t recordNo)
{
    fulltext_->SetRecordNo(recordNo);
}

int32_t TVlxTable::AddFulltextWords(const uint8_t* record, const TVlxBlobDataList& values, int32_t recordNo)
{
    try {
        return fulltext_->AddWords(record, values, recordNo);
    } catch (const EVlxEngine& e) {
        return VlxTable::RecordEngineError(GetServices(), e);
    }
}

int32_t TVlxTable::RemoveFulltextWords(const uint8_t* record, const TVlxBlobDataList& values,
                                       int32_t recordNo)
{
    try {
        return fulltext_->RemoveWords(record, values, recordNo);
    } catch (const EVlxEngine& e) {
        return VlxTable::RecordEngineError(GetServices(), e);
    }
}

int32_t TVlxTable::FlushFulltextBuffers()
{
    return fulltext_->FlushBuffers();
}

void TVlxTable::ClearFulltextBuffers()
{
    fulltext_->ClearBuffers();
}
