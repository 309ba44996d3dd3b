/*
 * Tests the component and collection base classes: ownership and naming, removal notices between
 * components, item numbering and update counting in collections, and copying through Assign. The
 * helper classes make inner behaviour visible: Probe counts its live instances and logs notices,
 * while Fields counts updates and records the IDs of added items. The instance counter is static
 * and shared by the tests, so a test that reads it sets it to zero first.
 */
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
    // Clearing linked on removal keeps it from pointing at a freed component. The log uses the
    // names held at the moment of the notice, so a component named after its construction is not
    // yet logged under that name on insert.
    void Notification(TComponent* component, TOperation operation) override
    {
        if (operation == opRemove && component == linked)
            linked = nullptr;
        if (log_)
            log_->push_back(Name() + (operation == opInsert ? " +" : " -") + component->Name());
    }

private:
    // Not owned, and null when nothing is to be logged. The log must outlive the probe, because
    // notices also arrive while components are being deleted.
    std::vector<std::string>* log_;
};

class Field : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    std::string name;
    // Changed() is what leads to Fields::Update; without it a new name would go uncounted.
    void Rename(const std::string& n)
    {
        name = n;
        Changed();
    }
    std::string GetDisplayName() const override { return name; }
};

class Fields : public TOwnedCollection {
public:
    // The factory makes every added item a Field, which is what allows the tests to static_cast
    // the results of Add and Insert.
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
    // Names under one owner are compared without case, so "db" collides with "Db". "1x" is refused
    // because it starts with a digit.
    EXPECT_THROW(b->SetName("db"), EComponentError);
    EXPECT_THROW(b->SetName("1x"), EComponentError);
    b->SetName("Table1");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("TABLE1"), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    // With two children the valid indexes are 0 and 1.
    EXPECT_THROW(owner->Components(2), EListError);
    EXPECT_EQ(Probe::alive, 3);
    // A deleted child leaves its owner's list, so deleting the owner afterwards frees only the
    // remaining child and the counter ends at 0.
    delete b;
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;
    EXPECT_EQ(Probe::alive, 0);
    // The owner heard of both inserts and of the removal of Table1.
    EXPECT_NE(std::find(log.begin(), log.end(), "Form -Table1"), log.end());
    // A sibling under the same owner hears of the removal as well, not just the owner.
    EXPECT_NE(std::find(log.begin(), log.end(), "Db -Table1"), log.end());
}

TEST(TComponent, FreeNotificationClearsStaleLinks)
{
    Probe::alive = 0;
    auto* database = new Probe(nullptr);
    auto* dataset = new Probe(nullptr);
    dataset->linked = database;
    // Neither component owns the other, so this registration is what brings the dataset the notice
    // that clears linked.
    dataset->FreeNotification(database);
    delete database;
    EXPECT_EQ(dataset->linked, nullptr);
    auto* other = new Probe(nullptr);
    dataset->linked = other;
    dataset->FreeNotification(other);
    dataset->RemoveFreeNotification(other);
    delete other;
    // The pointer keeps the old address here; it may be compared with null but must not be
    // followed.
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
    // Positions and IDs part ways here: the order becomes c, a, b while the IDs, given in order of
    // creation, are 2, 0, 1.
    auto* c = static_cast<Field*>(fields.Insert(0));
    EXPECT_EQ(fields.Count(), 3);
    EXPECT_EQ(fields.Items(0), c);
    EXPECT_EQ(c->ID(), 2);
    EXPECT_EQ(fields.FindItemID(1), b);
    EXPECT_EQ(fields.added, (std::vector<int32_t> {0, 1, 2}));
    // This moves a to the end, giving c, b, a. The highest index is Count() - 1, so 3 raises.
    a->SetIndex(2);
    EXPECT_EQ(a->Index(), 2);
    EXPECT_THROW(a->SetIndex(3), EListError);
    // Reset so that only the renames count: two changes between BeginUpdate and EndUpdate must
    // give a single update.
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
    // Moving an item takes it out of its old collection and gives it an ID from the new one, where
    // it is the first and gets 0.
    a->SetCollection(&others);
    EXPECT_EQ(fields.Count(), 0);
    EXPECT_EQ(others.Count(), 1);
    EXPECT_EQ(a->ID(), 0);
    fields.Add();
    fields.Clear();
    EXPECT_EQ(fields.Count(), 0);
}

namespace {

class Shape : public TPersistent {
public:
    int sides = 0;
    // A source that is no Shape, or null, goes to the base version, which asks the source through
    // AssignTo or raises.
    void Assign(TPersistent* source) override
    {
        if (auto* other = dynamic_cast<Shape*>(source))
            sides = other->sides;
        else
            TPersistent::Assign(source);
    }
};

class Label : public TPersistent {
public:
    std::string text;

protected:
    // A label knows how to give its text to a shape.
    void AssignTo(TPersistent* dest) override
    {
        if (auto* shape = dynamic_cast<Shape*>(dest))
            shape->sides = static_cast<int>(text.size());
        else
            TPersistent::AssignTo(dest);
    }
};

class LoadedProbe : public TComponent {
public:
    using TComponent::TComponent;
    int loaded = 0;

protected:
    void Loaded() override
    {
        TComponent::Loaded();
        ++loaded;
    }
};

} // namespace

TEST(TPersistent, AssignAsksTheSourceAndNamesBothClasses)
{
    Shape a, b;
    b.sides = 5;
    a.Assign(&b);
    EXPECT_EQ(a.sides, 5);
    Label label;
    label.text = "abc";
    // Shape does not know Label, so the base class turns to Label::AssignTo, which gives the
    // text's length: "abc" makes 3 sides.
    a.Assign(&label);
    EXPECT_EQ(a.sides, 3);
    try {
        // Neither side knows this pairing, so it raises; the message names the source first and
        // the target second.
        label.Assign(&a);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a Shape to a Label");
    }
    try {
        a.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a nil to a Shape");
    }
    EXPECT_EQ(TComponent().ClassName(), "TComponent");
}

TEST(TComponent, LoadingStateAndLoaded)
{
    LoadedProbe c;
    EXPECT_TRUE(c.ComponentState().Empty());
    c.Loading();
    EXPECT_TRUE(c.ComponentState().Contains(csLoading));
    EXPECT_TRUE(c.ComponentState().Contains(csReading));
    // Ends both states that Loading() set and calls Loaded() exactly once.
    c.FinishLoading();
    EXPECT_EQ(c.loaded, 1);
    EXPECT_TRUE(c.ComponentState().Empty());
    c.SetDesigning(true);
    EXPECT_TRUE(c.ComponentState().Contains(csDesigning));
}

TEST(TCollection, AssignCopiesItemsAndItemsJoinWhole)
{
    Fields source(nullptr), copy(nullptr);
    for (const char* n : {"a", "b", "c"})
        static_cast<Field*>(source.Add())->Rename(n);
    // Items without their own Assign cannot be copied.
    EXPECT_THROW(copy.Assign(&source), EConvertError);
    EXPECT_EQ(source.Items(0)->GetDisplayName(), "a");
    // An item may exist without a collection; its display name is then its class name.
    TCollectionItem plain(nullptr);
    EXPECT_EQ(plain.GetDisplayName(), "TCollectionItem");
}
