// TVlxAdlModel: the link model of a local session.  It arranges the open
// relations of the session as a tree below one root relation: each relation
// it reaches records the relation it hangs below (its master) and how the
// two are joined -- by an explicit link text ("Orders[Cust]=Customer[Id]"),
// by one of its own Link columns naming the master, by a Link column of the
// master naming it, or through the relation table of a Relation column.
// Query plans join along this tree (the query library turns it into the
// plan's links), the flat interface reports master links from it and
// cursors add links to it to build master-detail views and linked records.
//
// Reaches the session's relations only through the language's session host
// (relations by number and name); key texts are compiled by the table
// layer's key compiler.  Errors are recorded through ReportError, which the
// session sets.  Used from the session's caller thread only.
#pragma once

#include "SysObject.h"
#include "VlxRelationSets.h"
#include "VlxTableHeaderData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IVlxSessionHost;
class TVlxRelation;

namespace VlxAdl {

// How a relation hangs below its master.
enum : uint8_t {
    mkNone = 0,         // outside the tree
    mkLink = 1,         // an explicit link (LinkOrColumn: the link's number)
    mkOwnColumn = 2,    // one of its own Link columns names the master (the column)
    mkMasterColumn = 3, // a Link column of the master names it (the master's column)
};

constexpr int32_t kMaxLinks = 254;

// Whether key fields of the two types can be joined: each type's values can
// be stored into the other (Int16 with LongInt, never String with a number).
bool JoinableTypes(int32_t a, int32_t b);

} // namespace VlxAdl

class TVlxAdlModel : public TObject {
public:
    // An explicit link: two relations and the key fields of each side (the
    // 10-field form), in the order of the link text.
    struct TLink {
        bool Pending = false;
        int16_t Relation1 = 0;
        int16_t Relation2 = 0;
        TVlxHeaderKeyDescription Key1 {};
        TVlxHeaderKeyDescription Key2 {};
    };
    struct TMaster {
        uint16_t Master = 0;
        uint8_t Kind = VlxAdl::mkNone;
        uint16_t LinkOrColumn = 0;
    };

    explicit TVlxAdlModel(IVlxSessionHost* host = nullptr) : host_(host) {}
    ~TVlxAdlModel() override;
    TVlxAdlModel(const TVlxAdlModel&) = delete;
    TVlxAdlModel& operator=(const TVlxAdlModel&) = delete;

    void SetHost(IVlxSessionHost* host) { host_ = host; }
    // Records an error (number, argument) with the session.
    std::function<void(int32_t, const std::string&)> ReportError;

    // ---- the root

    int32_t GetRoot() const { return root_; }
    // The model is built again for the relation (0 for none): Rebuild's
    // result.
    int32_t SetRoot(int32_t relationNo);

    // ---- links

    // Compiles a link text "table[columns]=table[columns]" (a "$" before a
    // table name is skipped) and, unless checkOnly, appends it and rebuilds.
    // 0; -99 when 254 links exist; -54 without "="; -58 for a table that is
    // not open; -146 when the sides' fields differ in count or cannot be
    // joined; or the failure of a side's key fields.
    int32_t AddLink(const std::u16string& text, bool checkOnly);
    // AddLink, counting the link as a user link when one was added.
    int32_t AddUserLink(const std::u16string& text);
    // Drops the links of the relation (on either side) and rebuilds.
    void RemoveLinksOf(int32_t relationNo);
    // Drops the links of relations that are no longer open (each counted
    // off the user links while there are any); no rebuild.
    void PurgeClosedLinks();
    // Drops the user links from the last one back to the kept ones; no
    // rebuild.
    void RemoveUserLinks();
    int32_t GetLinkCount() const { return static_cast<int32_t>(links_.size()); }
    int32_t GetUserLinkCount() const { return userLinkCount_; }
    // Link number 1..count; nullptr outside.
    const TLink* GetLink(int32_t number) const;
    // An explicit link joins the two relations (either way round).
    bool HasLink(int32_t relationA, int32_t relationB) const;
    // No links, no root, no tree.
    void Clear();

    // ---- the tree

    // Places every open relation it can reach below the root: 0.
    int32_t Rebuild();
    // The master of a relation; 0 for none.
    int32_t GetMaster(int32_t relationNo) const;
    TMaster GetMasterEntry(int32_t relationNo) const;
    // Relations the query plan joins as optional (left outer); Rebuild adds
    // the master of every member, repeatedly.
    TVlxRelationSet OuterSet {};
    bool IsOuter(int32_t relationNo) const { return VlxServices::RelSetContains(OuterSet, relationNo); }

    // The detail's index the join looks the master's values up in: a slot,
    // 0 for the master-column kind, -1 outside the tree.
    int32_t GetDetailIndexSlot(int32_t relationNo);
    // The key fields of the detail's side and of the master's side of the
    // relation's join (zeros outside the tree).
    void GetDetailSideKey(int32_t relationNo, TVlxHeaderKeyDescription& key);
    void GetMasterSideKey(int32_t relationNo, TVlxHeaderKeyDescription& key);
    // The sides as key texts: 1; 0 (text empty) when the relation does not
    // hang below that master; -95 when the detail's index cannot be opened.
    int32_t GetDetailSideText(int32_t relationNo, int32_t masterNo, std::string& text);
    int32_t GetMasterSideText(int32_t relationNo, int32_t masterNo, std::string& text);
    // out := in plus every relation on the master chain of a member below
    // the top of its chain.
    void AddLinkedRelations(const TVlxRelationSet& in, TVlxRelationSet& out) const;

private:
    TVlxRelation* OpenRelation(int32_t relationNo) const;
    bool IsVirtual(int32_t relationNo) const;
    bool IsRelationTable(int32_t relationNo) const;
    bool HasLinks(int32_t relationNo) const;
    int32_t Fail(int32_t code, const std::string& text);
    // Compiles one side of a link text: 0 or negative.
    int32_t CompileLinkSide(int32_t side, const std::string& text, TVlxHeaderKeyDescription& key,
                            int32_t& relationNo);

    // Rebuild's steps; each answers whether it attached anything.
    void Attach(int32_t relationNo, int32_t masterNo, uint8_t kind, uint16_t linkOrColumn);
    bool IsPending(int32_t relationNo) const { return VlxServices::RelSetContains(pending_, relationNo); }
    bool AttachByLinks();
    bool TryAttachByLink(int32_t number, bool side1BelowSide2);
    void AttachViaLinkColumns(int32_t relationNo);
    void AttachViaRelationColumns(int32_t relationNo);
    bool AttachByBackLinks(int32_t mode);
    void IndexKeyOf(int32_t relationNo, int32_t slot, TVlxHeaderKeyDescription& key);

    IVlxSessionHost* host_;
    int32_t root_ = 0;
    std::vector<std::unique_ptr<TLink>> links_;
    int32_t userLinkCount_ = 0;
    int32_t keptUserLinks_ = 0;
    std::vector<TMaster> masters_;
    TVlxRelationSet attached_ {};
    TVlxRelationSet pending_ {};
    TVlxRelationSet virtuals_ {};
};
