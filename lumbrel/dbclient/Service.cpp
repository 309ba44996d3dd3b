// The service-manager attachment, user accounts, database properties and
// following a task's output.
#include "Service.h"

#include "Exceptions.h"
#include "Loader.h"
#include "ParameterBuffers.h"

#include <chrono>
#include <thread>

namespace dbc_internals {

// Talks to a Firebird or InterBase service manager through one attachment handle, to read the
// server version, maintain user accounts and change database properties. Connect must come first,
// since the requests work on the handle it fills, and zero there means detached. A change builds a
// parameter block, hands it to Start, then calls Wait, which reads the task's output to its end.
// User lookups also go through Start, but QueryUsers then decodes the answer from a binary reply.
// Server errors arrive in a status vector and are rethrown as SQL exceptions, while missing
// arguments or a missing connection raise logic exceptions.
ServiceImpl::ServiceImpl(const std::string& server, const std::string& user, const std::string& password)
    : serverName(server), loginName(user), loginPassword(password)
{
}

ServiceImpl::~ServiceImpl()
{
    // Covers an owner that never called Disconnect. A detach error is swallowed because an
    // exception leaving a destructor would end the program.
    if (handle != 0) {
        try {
            Disconnect();
        } catch (...) {
        }
    }
}

DBC::IService* ServiceImpl::AddRef()
{
    ++refcount;
    return this;
}

// Dropping the last reference destroys the object, and an open attachment is detached with it, so
// the pointer must not be used afterwards. A count of 2 falls to 1 and the object lives on; a
// count of 1 falls to 0 and it is deleted.
void ServiceImpl::Release()
{
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

// Null becomes an empty string, because a std::string cannot be assigned from a null pointer. As
// with the user and password setters, the new value is read only when Connect makes an attachment;
// one already open keeps its login.
void ServiceImpl::SetServer(const char* server)
{
    serverName = server != nullptr ? server : "";
}
void ServiceImpl::SetUser(const char* user)
{
    loginName = user != nullptr ? user : "";
}
void ServiceImpl::SetPassword(const char* password)
{
    loginPassword = password != nullptr ? password : "";
}

void ServiceImpl::Connect()
{
    // A second Connect is a no-op, so changed login data needs a Disconnect first.
    if (handle != 0)
        return;
    GDS* library = gds.Call();
    SPB spb;
    spb.AddItem(isc_spb_version);
    spb.AddItem(isc_spb_current_version);
    // String lengths take one byte in this attach block, but two in the blocks that start a task,
    // hence 1 here and 2 further down.
    spb.AddString(isc_spb_user_name, 1, loginName.c_str());
    spb.AddString(isc_spb_password, 1, loginPassword.c_str());
    // An empty server name selects the local service manager. A server named "alpha" gives
    // "alpha:service_mgr".
    std::string name = serverName.empty() ? "service_mgr" : serverName + ":service_mgr";
    // The length is passed as an unsigned short, so a longer name would be silently cut by the
    // cast. The suffix takes 12 characters, which leaves 65523 for the server name.
    if (name.size() > 65535)
        throw LogicExceptionImpl("Service::Connect", "Server name too long.");
    StatusVector status;
    library->isc_service_attach(status, static_cast<unsigned short>(name.size()), name.c_str(), &handle,
                                static_cast<unsigned short>(spb.Size()), spb.Buffer());
    if (status.HasErrors()) {
        // Keeps the object in its detached state after a failed attach, so that Disconnect and the
        // destructor do not try to detach it.
        handle = 0;
        throw SQLExceptionImpl(status, "Service::Connect", "isc_service_attach failed");
    }
}

void ServiceImpl::Disconnect()
{
    if (handle == 0)
        return;
    GDS* library = gds.Call();
    StatusVector status;
    library->isc_service_detach(status, &handle);
    // Cleared before the status is examined: even when the detach fails and this throws, the
    // object counts as disconnected and the destructor makes no second attempt.
    handle = 0;
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Service::Disconnect", "isc_service_detach failed");
}

void ServiceImpl::CheckConnected(const char* context)
{
    gds.Call();
    if (handle == 0)
        throw LogicExceptionImpl(context, "Service is not connected.");
}

// Only launches the task and returns without waiting for it to end. The caller must follow with
// Wait, or with QueryUsers for a display request. The context names the public method in the
// exception.
void ServiceImpl::Start(const char* context, const SPB& spb)
{
    StatusVector status;
    gds.Call()->isc_service_start(status, &handle, nullptr, static_cast<unsigned short>(spb.Size()),
                                  spb.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_service_start failed");
}

// A direct query of the manager: no task is started, so neither Start nor Wait is involved.
void ServiceImpl::GetVersion(std::string& version)
{
    CheckConnected("Service::GetVersion");
    SPB request;
    request.AddItem(isc_info_svc_server_version);
    RB reply(250);
    StatusVector status;
    gds.Call()->isc_service_query(status, &handle, nullptr, 0, nullptr,
                                  static_cast<unsigned short>(request.Size()), request.Buffer(),
                                  static_cast<unsigned short>(reply.Size()), reply.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Service::GetVersion", "isc_service_query failed");
    reply.GetString(isc_info_svc_server_version, version);
}

// The user's name and every detail it gives; a password only when one is
// given (adding a user requires one, modifying keeps the old when empty).
static void AddUserFields(SPB& spb, const DBC::UserRecord& user)
{
    spb.AddString(isc_spb_sec_username, 2, user.userName.c_str());
    if (!user.password.empty())
        spb.AddString(isc_spb_sec_password, 2, user.password.c_str());
    // An empty name part is left out of the request, so when modifying it means "not given" rather
    // than "make it blank".
    if (!user.firstName.empty())
        spb.AddString(isc_spb_sec_firstname, 2, user.firstName.c_str());
    if (!user.middleName.empty())
        spb.AddString(isc_spb_sec_middlename, 2, user.middleName.c_str());
    if (!user.lastName.empty())
        spb.AddString(isc_spb_sec_lastname, 2, user.lastName.c_str());
    // Zero likewise means "not given": an id of 0 is never sent, for the user or the group.
    if (user.userId != 0)
        spb.AddInt32(isc_spb_sec_userid, user.userId);
    if (user.groupId != 0)
        spb.AddInt32(isc_spb_sec_groupid, user.groupId);
}

void ServiceImpl::AddUser(const DBC::UserRecord& user)
{
    const char* context = "Service::AddUser";
    CheckConnected(context);
    if (user.userName.empty())
        throw LogicExceptionImpl(context, "Username required.");
    // Checked here because AddUserFields would silently leave out an empty password.
    if (user.password.empty())
        throw LogicExceptionImpl(context, "Password required.");
    SPB spb;
    spb.AddItem(isc_action_svc_add_user);
    AddUserFields(spb, user);
    Start(context, spb);
    Wait();
}

void ServiceImpl::ModifyUser(const DBC::UserRecord& user)
{
    const char* context = "Service::ModifyUser";
    CheckConnected(context);
    if (user.userName.empty())
        throw LogicExceptionImpl(context, "Username required.");
    SPB spb;
    spb.AddItem(isc_action_svc_modify_user);
    AddUserFields(spb, user);
    Start(context, spb);
    Wait();
}

void ServiceImpl::RemoveUser(const std::string& userName)
{
    const char* context = "Service::RemoveUser";
    CheckConnected(context);
    if (userName.empty())
        throw LogicExceptionImpl(context, "Username required.");
    SPB spb;
    spb.AddItem(isc_action_svc_delete_user);
    spb.AddString(isc_spb_sec_username, 2, userName.c_str());
    Start(context, spb);
    Wait();
}

// The record is both input and output: its user name selects the account, then the whole record is
// overwritten with the reply. If the reply holds no user, it stays cleared, without the name that
// was asked for.
void ServiceImpl::GetUser(DBC::UserRecord& user)
{
    const char* context = "Service::GetUser";
    CheckConnected(context);
    if (user.userName.empty())
        throw LogicExceptionImpl(context, "Username required.");
    SPB spb;
    spb.AddItem(isc_action_svc_display_user);
    spb.AddString(isc_spb_sec_username, 2, user.userName.c_str());
    Start(context, spb);
    QueryUsers(context, nullptr, &user);
}

// Without a user name in the request, the display action covers all accounts. The old contents of
// the vector survive a failed start or query, since they are cleared only after the query
// succeeds.
void ServiceImpl::GetUsers(std::vector<DBC::UserRecord>& users)
{
    const char* context = "Service::GetUsers";
    CheckConnected(context);
    SPB spb;
    spb.AddItem(isc_action_svc_display_user);
    Start(context, spb);
    QueryUsers(context, &users, nullptr);
}

// Works in two modes, and callers pass exactly one of the two pointers. With a vector, each user
// is gathered in a local record and appended; with a single record, the fields are written
// straight into it.
void ServiceImpl::QueryUsers(const char* context, std::vector<DBC::UserRecord>* users, DBC::UserRecord* user)
{
    GDS* library = gds.Call();
    RB reply(8000);
    const char request[] = {isc_info_svc_get_users};
    StatusVector status;
    library->isc_service_query(status, &handle, nullptr, 0, nullptr, 1, request,
                               static_cast<unsigned short>(reply.Size()), reply.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, context, "isc_service_query failed");
    if (users != nullptr)
        users->clear();
    const char* p = reply.Buffer();
    const char* end = p + reply.Size();
    // The reply must open with the code of the requested item. That byte and the two length bytes
    // after it are skipped below, and the scan relies on the area's end and the end byte instead
    // of that length.
    if (*p != isc_info_svc_get_users)
        throw SQLExceptionImpl(status, context, "isc_service_query returned unexpected answer");
    DBC::UserRecord working;
    DBC::UserRecord& record = user != nullptr ? *user : working;
    record.clear();
    // A reply that runs off the area without an end byte ends there.
    for (p += 3; p < end && *p != isc_info_end;) {
        char item = *p;
        if (item == isc_spb_sec_userid || item == isc_spb_sec_groupid) {
            // The ids have no length prefix: one item byte and four value bytes, so five must
            // remain. Bytes F4 01 00 00, lowest first, give 500.
            if (p + 5 > end)
                break;
            int value = library->isc_vax_integer(p + 1, 4);
            (item == isc_spb_sec_userid ? record.userId : record.groupId) = value;
            p += 5;
            continue;
        }
        if (p + 3 > end)
            break;
        // Text items carry a two-byte length. The conversion extends the sign, so 40000 would come
        // back as -25536; the mask restores it and keeps n from going negative. For the name
        // "BOB", n is 3 and p moves on by 6.
        int n = library->isc_vax_integer(p + 1, 2) & 0xFFFF;
        if (p + 3 + n > end)
            break;
        std::string text(p + 3, static_cast<size_t>(n));
        p += 3 + n;
        // In list mode a user name marks the start of the next user, so the record gathered so far
        // is complete and is stored first. Nothing is stored at the first name, when the record is
        // still empty.
        if (item == isc_spb_sec_username && users != nullptr) {
            if (!record.userName.empty())
                users->push_back(record);
            record.clear();
        }
        // Must follow the user name test, so that even an empty name closes the previous record.
        // Empty fields keep their cleared value.
        if (n == 0)
            continue;
        switch (item) {
        case isc_spb_sec_username:
            record.userName = text;
            break;
        case isc_spb_sec_password:
            record.password = text;
            break;
        case isc_spb_sec_firstname:
            record.firstName = text;
            break;
        case isc_spb_sec_middlename:
            record.middleName = text;
            break;
        case isc_spb_sec_lastname:
            record.lastName = text;
            break;
        // Unknown text items are ignored; p has already moved past them.
        default:
            break;
        }
    }
    // The last user has no following name to trigger the append, so it is stored here.
    if (users != nullptr && !record.userName.empty())
        users->push_back(record);
}

// Common path of the property setters: one task changes one property of one database file. The
// value's range is not checked here.
void ServiceImpl::SetProperty(const char* context, const std::string& dbFile, char item, int value,
                              bool asByte)
{
    CheckConnected(context);
    if (dbFile.empty())
        throw LogicExceptionImpl(context, "Main database file must be specified.");
    SPB spb;
    spb.AddItem(isc_action_svc_properties);
    spb.AddString(isc_spb_dbname, 2, dbFile.c_str());
    // The width must match what the server expects for the item: the page buffer count and sweep
    // interval go as four-byte integers, the mode switches as a single code byte.
    if (asByte)
        spb.AddByte(item, static_cast<char>(value));
    else
        spb.AddInt32(item, value);
    Start(context, spb);
    Wait();
}

void ServiceImpl::SetPageBuffers(const std::string& dbFile, int buffers)
{
    SetProperty("Service::SetPageBuffers", dbFile, isc_spb_prp_page_buffers, buffers, false);
}

void ServiceImpl::SetSweepInterval(const std::string& dbFile, int sweep)
{
    SetProperty("Service::SetSweepInterval", dbFile, isc_spb_prp_sweep_interval, sweep, false);
}

void ServiceImpl::SetSyncWrite(const std::string& dbFile, bool sync)
{
    SetProperty("Service::SetSyncWrite", dbFile, isc_spb_prp_write_mode,
                sync ? isc_spb_prp_wm_sync : isc_spb_prp_wm_async, true);
}

void ServiceImpl::SetReadOnly(const std::string& dbFile, bool readOnly)
{
    SetProperty("Service::SetReadOnly", dbFile, isc_spb_prp_access_mode,
                readOnly ? isc_spb_prp_am_readonly : isc_spb_prp_am_readwrite, true);
}

void ServiceImpl::SetReserveSpace(const std::string& dbFile, bool reserve)
{
    SetProperty("Service::SetReserveSpace", dbFile, isc_spb_prp_reserve_space,
                reserve ? isc_spb_prp_res : isc_spb_prp_res_use_full, true);
}

// Fetches one line of a running task's output, or null once an empty line marks the end. The
// pointer refers to lastLine, so the next call overwrites the text; copy it to keep it.
const char* ServiceImpl::NextLine()
{
    StatusVector status;
    SPB request;
    RB reply(1024);
    GDS* library = gds.Call();
    request.AddItem(isc_info_svc_line);
    library->isc_service_query(status, &handle, nullptr, 0, nullptr,
                               static_cast<unsigned short>(request.Size()), request.Buffer(),
                               static_cast<unsigned short>(reply.Size()), reply.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "ServiceImpl::Wait", "isc_service_query failed");
    if (reply.GetString(isc_info_svc_line, lastLine) == 0)
        return nullptr;
    return lastLine.c_str();
}

// Reads and discards the output line by line until an empty one arrives, which signals that the
// task is over. An error during the task surfaces here as an exception, not in Start.
void ServiceImpl::Wait()
{
    StatusVector status;
    SPB request;
    RB reply(1024);
    std::string line;
    GDS* library = gds.Call();
    request.AddItem(isc_info_svc_line);
    for (;;) {
        // Pauses before each query, the first included, so as not to spin on the server. A task
        // with 500 lines needs 501 queries and thus at least about half a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        library->isc_service_query(status, &handle, nullptr, 0, nullptr,
                                   static_cast<unsigned short>(request.Size()), request.Buffer(),
                                   static_cast<unsigned short>(reply.Size()), reply.Buffer());
        if (status.HasErrors())
            throw SQLExceptionImpl(status, "ServiceImpl::Wait", "isc_service_query failed");
        if (reply.GetString(isc_info_svc_line, line) == 0)
            return;
        // Both buffers are reused, so the next round must not see leftovers of this one.
        status.Clear();
        reply.Clear();
    }
}

} // namespace dbc_internals

// Only stores the login data; nothing is attached until the caller uses Connect.
DBC::Service DBC::ServiceFactory(const std::string& server, const std::string& user,
                                 const std::string& password)
{
    dbc_internals::gds.Call();
    return DBC::Service(new dbc_internals::ServiceImpl(server, user, password));
}
