// Maintenance tasks of the service manager: shutdown, restart, sweep,
// repair, backup and restore.
#include "Exceptions.h"
#include "ParameterBuffers.h"
#include "Service.h"

namespace dbc_internals {

// Passed as an argument to "%s" by its users, BeginDatabaseTask and Restore, so the text itself is
// not read as a format.
static const char* const noDatabase = "Main database file must be specified.";
static const char* const noBackup = "Backup file must be specified.";

// Both checks come before the first item is added, so a throw leaves spb just as the caller made
// it. The action must lead the buffer, because the service manager reads what follows as arguments
// of that action.
void ServiceImpl::BeginDatabaseTask(SPB& spb, const char* context, const std::string& dbFile, char action)
{
    CheckConnected(context);
    if (dbFile.empty())
        throw LogicExceptionImpl(context, "%s", noDatabase);
    spb.AddItem(action);
    // The service API gives the database name a two-byte length, hence the 2.
    spb.AddString(isc_spb_dbname, 2, dbFile.c_str());
}

// The mode picks which shutdown item carries the timeout. The action is the general property
// change, the same one Restart uses to bring the database back.
void ServiceImpl::Shutdown(const std::string& dbFile, DBC::ShutdownMode mode, int timeout)
{
    const char* context = "Service::Shutdown";
    SPB spb;
    BeginDatabaseTask(spb, context, dbFile, isc_action_svc_properties);
    switch (mode) {
    case DBC::sdShutdown:
        spb.AddInt32(isc_spb_prp_shutdown_db, timeout);
        break;
    case DBC::sdDenyTransactions:
        spb.AddInt32(isc_spb_prp_deny_new_transactions, timeout);
        break;
    case DBC::sdDenyAttachments:
        spb.AddInt32(isc_spb_prp_deny_new_attachments, timeout);
        break;
    default:
        break;
    }
    Start(context, spb);
    // Start only launches the task on the server. Waiting here means that a normal return comes
    // after the task has ended, unlike Backup and Restore.
    Wait();
}

void ServiceImpl::Restart(const std::string& dbFile)
{
    const char* context = "Service::Restart";
    SPB spb;
    BeginDatabaseTask(spb, context, dbFile, isc_action_svc_properties);
    // Going online is an option bit of the properties action, not an action of its own.
    spb.AddInt32(isc_spb_options, isc_spb_prp_db_online);
    Start(context, spb);
    Wait();
}

void ServiceImpl::Sweep(const std::string& dbFile)
{
    const char* context = "Service::Sweep";
    SPB spb;
    BeginDatabaseTask(spb, context, dbFile, isc_action_svc_repair);
    // A sweep is one option of the repair action, sent alone, so the flag rules of Repair don't
    // apply.
    spb.AddInt32(isc_spb_options, isc_spb_rpr_sweep_db);
    Start(context, spb);
    Wait();
}

// Exactly one main job is chosen, in the order full validation, page validation, mending; the
// remaining flags only modify it. With rpValidatePages and rpCheckOnly the options are
// isc_spb_rpr_validate_db | isc_spb_rpr_check_db. With none of the three main flags it throws
// before Start, so the server gets no request.
void ServiceImpl::Repair(const std::string& dbFile, DBC::RepairFlags flags)
{
    const char* context = "Service::Repair";
    SPB spb;
    BeginDatabaseTask(spb, context, dbFile, isc_action_svc_repair);
    int options;
    // Full is a modifier of validation, so both bits are sent. A mend flag given along with a
    // validate flag has no effect.
    if (flags & DBC::rpValidateFull)
        options = isc_spb_rpr_validate_db | isc_spb_rpr_full;
    else if (flags & DBC::rpValidatePages)
        options = isc_spb_rpr_validate_db;
    else if (flags & DBC::rpMendRecords)
        options = isc_spb_rpr_mend_db;
    else
        throw LogicExceptionImpl(context,
                                 "One of rpMendRecords, rpValidatePages, rpValidateFull is required.");
    if (flags & DBC::rpCheckOnly)
        options |= isc_spb_rpr_check_db;
    if (flags & DBC::rpSkipChecksums)
        options |= isc_spb_rpr_ignore_checksum;
    if (flags & DBC::rpDropShadows)
        options |= isc_spb_rpr_kill_shadows;
    spb.AddInt32(isc_spb_options, options);
    Start(context, spb);
    Wait();
}

// Returns as soon as the task is started. The caller follows it with NextLine or Wait, which is
// why there is no Wait at the end.
void ServiceImpl::Backup(const std::string& dbFile, const std::string& backupFile,
                         DBC::BackupRestoreFlags flags)
{
    const char* context = "Service::Backup";
    SPB spb;
    BeginDatabaseTask(spb, context, dbFile, isc_action_svc_backup);
    if (backupFile.empty())
        throw LogicExceptionImpl(context, "%s", noBackup);
    spb.AddString(isc_spb_bkp_file, 2, backupFile.c_str());
    if (flags & DBC::bfVerbose)
        spb.AddItem(isc_spb_verbose);
    int options = 0;
    if (flags & DBC::bfIgnoreChecksums)
        options |= isc_spb_bkp_ignore_checksums;
    if (flags & DBC::bfIgnoreLimbo)
        options |= isc_spb_bkp_ignore_limbo;
    if (flags & DBC::bfMetadataOnly)
        options |= isc_spb_bkp_metadata_only;
    if (flags & DBC::bfNoGarbageCollect)
        options |= isc_spb_bkp_no_garbage_collect;
    if (flags & DBC::bfNonTransportable)
        options |= isc_spb_bkp_non_transportable;
    if (flags & DBC::bfConvertExternal)
        options |= isc_spb_bkp_convert;
    // Without option flags the item is left out altogether.
    if (options != 0)
        spb.AddInt32(isc_spb_options, options);
    Start(context, spb);
}

// Does its own checks instead of using BeginDatabaseTask, since here the backup file is the
// source: it is checked first and precedes the database name in the request. Like Backup, it
// returns while the task may still be running.
void ServiceImpl::Restore(const std::string& backupFile, const std::string& dbFile, int pageSize,
                          DBC::BackupRestoreFlags flags)
{
    const char* context = "Service::Restore";
    CheckConnected(context);
    if (backupFile.empty())
        throw LogicExceptionImpl(context, "%s", noBackup);
    if (dbFile.empty())
        throw LogicExceptionImpl(context, "%s", noDatabase);
    SPB spb;
    spb.AddItem(isc_action_svc_restore);
    spb.AddString(isc_spb_bkp_file, 2, backupFile.c_str());
    spb.AddString(isc_spb_dbname, 2, dbFile.c_str());
    if (flags & DBC::bfVerbose)
        spb.AddItem(isc_spb_verbose);
    // Zero means no page size is requested, so the choice is left to the server.
    if (pageSize != 0)
        spb.AddInt32(isc_spb_res_page_size, pageSize);
    // One of replace or create is always set, so options can't be zero and is sent without a test.
    // Create is the default, so an existing database is overwritten only when bfReplace is given.
    int options = (flags & DBC::bfReplace) ? isc_spb_res_replace : isc_spb_res_create;
    if (flags & DBC::bfDeactivateIndexes)
        options |= isc_spb_res_deactivate_idx;
    if (flags & DBC::bfNoShadow)
        options |= isc_spb_res_no_shadow;
    if (flags & DBC::bfNoValidity)
        options |= isc_spb_res_no_validity;
    if (flags & DBC::bfOneAtATime)
        options |= isc_spb_res_one_at_a_time;
    if (flags & DBC::bfUseAllSpace)
        options |= isc_spb_res_use_all_space;
    spb.AddInt32(isc_spb_options, options);
    Start(context, spb);
}

} // namespace dbc_internals
