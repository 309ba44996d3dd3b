// Read locks over sets of relations, and the session's transaction: while
// it runs, every table logs the old state of what it changes and keeps its
// write lock; ending it commits (drops the logs) or rolls back (undoes the
// logged changes) every table, then gives the kept write locks back.
#include "VlxLocalSession.h"

#include "VlxServices.h"
#include "VlxTable.h"

int32_t TVlxLocalSession::BeginReadRelations(const TVlxRelationSet& set)
{
    int32_t result = 0;
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        if (!VlxServices::RelSetContains(set, n) || GetRelation(n) == nullptr)
            continue;
        result = GetRelation(n)->BeginRead();
        if (result < 0) {
            for (int32_t m = n - 1; m >= 1; --m)
                if (VlxServices::RelSetContains(set, m) && GetRelation(m) != nullptr)
                    GetRelation(m)->EndRead();
            return result;
        }
    }
    return result;
}

int32_t TVlxLocalSession::EndReadRelations(const TVlxRelationSet& set)
{
    for (int32_t n = 1; n <= kMaxRelationNo; ++n)
        if (VlxServices::RelSetContains(set, n) && GetRelation(n) != nullptr)
            GetRelation(n)->EndRead();
    return 0;
}

bool TVlxLocalSession::OtherTablesInUse(const TVlxRelation* table)
{
    for (int32_t n = 1; n <= kMaxRelationNo; ++n)
        if (TVlxTable* other = GetTable(n); other != nullptr && other != table && other->IsInUse())
            return true;
    return false;
}

void TVlxLocalSession::ReleaseIdleTableLocks(const TVlxRelation* table)
{
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        TVlxTable* other = GetTable(n);
        if (other == nullptr || other == table)
            continue;
        try {
            other->GiveUpIdleLock();
        } catch (...) {
            // The table answers for itself at its next use.
        }
    }
}

int32_t TVlxLocalSession::StartTransaction()
{
    if (services_->GetTransactionState() != 0)
        return Fail(183, std::string());
    services_->SetTransactionState(2);
    return 0;
}

int32_t TVlxLocalSession::EndTransaction(bool commit)
{
    if (services_->GetTransactionState() == 0)
        return 0;
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        TVlxRelation* relation = GetRelation(n);
        if (relation != nullptr && (relation->GetReadLockCount() > 0 || relation->GetWriteLockCount() > 1))
            return Fail(170, relation->GetRelationName());
    }
    services_->SetTransactionState(0);
    // Every table is ended, also after one failed; the first failure is
    // the result.
    int32_t result = 0;
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        if (!IsRelationActive(n))
            continue;
        auto* table = dynamic_cast<TVlxTable*>(GetRelation(n));
        if (table == nullptr)
            continue;
        const int32_t ended = commit ? table->CommitTransaction() : table->RollbackTransaction();
        if (ended < 0 && result == 0)
            result = ended;
    }
    for (int32_t n = 1; n <= kMaxRelationNo; ++n) {
        TVlxRelation* relation = GetRelation(n);
        if (relation != nullptr && relation->GetWriteLockCount() > 0) {
            const int32_t ended = relation->EndWrite();
            if (ended < 0 && result == 0)
                result = ended;
        }
    }
    return result;
}
