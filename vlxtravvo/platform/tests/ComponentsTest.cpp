#include "SysExceptions.h"
#include "TCollection.h"
#include "TComponent.h"

#include <gtest/gtest.h>

namespace {

// Records what it hears and counts instances.
class Probe : public TComponent {
public:
    static inline int alive = 0;
    explicit Probe(TComponent* owner, std::vector<std::string>* log = nullptr) : TComponent(owner), log_(log)
    {
        ++alive;
    }
    ~Probe() override { --alive; }
    TComponent* linked = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        if (operation == opRemove && component == linked)
            linked = nullptr;
        if (log_)
            log_->push_back(Name() + (operation == opInsert ? " +" : " -") + component->Name());
    }

private:
    std::vector<std::string>* log_;
};

class Field : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    std::string name;
    void Rename(const std::string& n)
    {
        name = n;
        Changed();
    }
    std::string GetDisplayName() const override { return name; }
};

class Fields : public TOwnedCollection {
public:
    explicit Fields(TObject* owner) : TOwnedCollection(owner, [](TCollection* c) { return new Field(c); }) {}
    int updates = 0;
    std::vector<int32_t> added;

protected:
    void Update(TCollectionItem*) override { ++updates; }
    void Notify(TCollectionItem* item, bool isAdded) override
    {
        if (isAdded)
            added.push_back(item->ID());
    }
};

} // namespace

TEST(TComponent, OwnerFreesAndNamesAreUnique)
{
    Probe::alive = 0;
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, &log);
    owner->SetName("Form");
    auto* a = new Probe(owner, &log);
    a->SetName("Db");
    auto* b = new Probe(owner);
    EXPECT_THROW(b->SetName("db"), EComponentError);
    EXPECT_THROW(b->SetName("1x"), EComponentError);
    b->SetName("Table1");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("TABLE1"), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_THROW(owner->Components(2), EListError);
    EXPECT_EQ(Probe::alive, 3);
    delete b;
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;
    EXPECT_EQ(Probe::alive, 0);
    // The owner heard of both inserts and of the removal of Table1.
    EXPECT_NE(std::find(log.begin(), log.end(), "Form -Table1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Db -Table1"), log.end());
}

TEST(TComponent, FreeNotificationClearsStaleLinks)
{
    Probe::alive = 0;
    auto* database = new Probe(nullptr);
    auto* dataset = new Probe(nullptr);
    dataset->linked = database;
    dataset->FreeNotification(database);
    delete database;
    EXPECT_EQ(dataset->linked, nullptr);
    auto* other = new Probe(nullptr);
    dataset->linked = other;
    dataset->FreeNotification(other);
    dataset->RemoveFreeNotification(other);
    delete other;
    EXPECT_NE(dataset->linked, nullptr); // no longer told
    delete dataset;
    EXPECT_EQ(Probe::alive, 0);
}

TEST(TCollection, ItemsIdsIndexesAndUpdates)
{
    TObject owner;
    Fields fields(&owner);
    EXPECT_EQ(fields.Owner(), &owner);
    auto* a = static_cast<Field*>(fields.Add());
    auto* b = static_cast<Field*>(fields.Add());
    auto* c = static_cast<Field*>(fields.Insert(0));
    EXPECT_EQ(fields.Count(), 3);
    EXPECT_EQ(fields.Items(0), c);
    EXPECT_EQ(c->ID(), 2);
    EXPECT_EQ(fields.FindItemID(1), b);
    EXPECT_EQ(fields.added, (std::vector<int32_t> {0, 1, 2}));
    a->SetIndex(2);
    EXPECT_EQ(a->Index(), 2);
    EXPECT_THROW(a->SetIndex(3), EListError);
    fields.updates = 0;
    fields.BeginUpdate();
    b->Rename("x");
    a->Rename("y");
    EXPECT_EQ(fields.updates, 0);
    fields.EndUpdate();
    EXPECT_EQ(fields.updates, 1);
    fields.Delete(0);
    EXPECT_EQ(fields.Count(), 2);
    delete b; // an item removes itself
    EXPECT_EQ(fields.Count(), 1);
    EXPECT_EQ(fields.Items(0)->GetDisplayName(), "y");
    Fields others(nullptr);
    a->SetCollection(&others);
    EXPECT_EQ(fields.Count(), 0);
    EXPECT_EQ(others.Count(), 1);
    EXPECT_EQ(a->ID(), 0);
    fields.Add();
    fields.Clear();
    EXPECT_EQ(fields.Count(), 0);
}
