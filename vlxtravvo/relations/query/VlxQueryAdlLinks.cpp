// Plans built from a local session's link model: the model's tree becomes
// the plan's links (each detail's master, its master-side and detail-side
// key fields, optional when the model joins it as an outer relation).
#include "VlxAdlModel.h"
#include "VlxQueryExecPlan.h"

TVlxQueryLinkModel VlxQueryPlan::LinksOf(TVlxAdlModel& model)
{
    TVlxQueryLinkModel links;
    links.Root = model.GetRoot();
    for (int32_t relationNo = 1; relationNo <= 254; ++relationNo) {
        const int32_t master = model.GetMaster(relationNo);
        if (master == 0)
            continue;
        TVlxQueryLink link;
        link.Master = master;
        link.Optional = model.IsOuter(relationNo);
        model.GetMasterSideKey(relationNo, link.MasterKey);
        model.GetDetailSideKey(relationNo, link.DetailKey);
        links.SetLink(relationNo, link);
    }
    return links;
}

TVlxDbContext* TVlxQueryExecutionPlan::Build(TVlxAdlModel& model, TVlxDbContext* context,
                                             TVlxRelationSet relations)
{
    return Build(VlxQueryPlan::LinksOf(model), context, relations);
}
