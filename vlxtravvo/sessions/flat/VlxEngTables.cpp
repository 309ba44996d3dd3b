// The tables of a session by name: whether one exists, finding and opening
// an open table, creating and deleting tables, and closing the unused ones.
// Each function classifies its session handle; the `kRemote` branch
// forwards to the remote session.
#include "VlxEng.h"

#include "SysUnicode.h"
#include "VlxCalculation.h"
#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxEngHandles.h"
#include "VlxKeyDefs.h"
#include "VlxLocalSession.h"
#include "VlxRelationList.h"
#include "VlxRemoteSession.h"
#include "VlxSession.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

using namespace VlxEng;

// Turns flat calls with raw pointers and numeric handles into calls on session objects, and their
// outcomes into 16-bit result codes or handles. Null texts become empty strings on the way in.
// Local opens go through a loop that can ask for a password again, while local creation first
// gathers the definitions, then creates the table and opens it once. On these two local paths,
// engine exceptions are recorded in the session's services and answered with a code.
std::u16string Text16(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Folds two refusals into one: a bad handle and a session that is not connected both come back as
// kInvalid, so callers need a single default branch. FindRelation and CreateTable call
// CheckSessionHandle directly and so do not test the connection here.
THandleKind ConnectedSession(int32_t session)
{
    const THandleKind kind = CheckSessionHandle(session);
    if (kind == kInvalid || !VlxSession::IsSessionConnected(session))
        return kInvalid;
    return kind;
}

// The password callback's answer: a zero-terminated UTF-16LE text in a
// buffer of 512 bytes filled with "X" whose last two bytes are zero; at most
// 256 characters are taken. False when the callback gave none.
bool AskPassword(TVlxServices& services, int32_t session, const std::u16string& table,
                 std::u16string& password)
{
    std::vector<uint8_t> buffer(512, 'X');
    buffer[510] = 0;
    buffer[511] = 0;
    const std::string name = WideToAnsi(table);
    // The callback gets the table name as 8-bit text, and any answer other than 0 means that no
    // password was given; the buffer is then not read.
    if (services.PasswordCallback(session, name.c_str(), buffer.data()) != 0)
        return false;
    password.clear();
    // Each pair of bytes makes one character, low byte first: 0x41 0x00 gives 0x0041, the letter
    // A. With the last pair left at zero, the loop stops after 255 characters at the latest.
    for (size_t i = 0; i + 1 < buffer.size() && password.size() < 256; i += 2) {
        const auto c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == 0)
            break;
        password += c;
    }
    return true;
}

// Opens a table as a user table (catalogued); a wrong password asks the
// session's password callback until it gives none or the open no longer
// fails for the password.
int32_t OpenUserTableAsking(TVlxLocalSession& local, int32_t session, const std::u16string& name,
                            bool tolerant, int16_t mode, const std::u16string& password)
{
    int32_t result = local.OpenUserTable(name, tolerant, mode, password);
    TVlxServices& services = *local.GetServices();
    std::u16string given;
    // Only -38 repeats the open; any other result, good or bad, ends the loop at once. The
    // caller's password is tried first, and each round replaces the previous answer, so a user may
    // fail several times before succeeding or giving up.
    while (result == -38 && services.PasswordCallback && AskPassword(services, session, name, given))
        result = local.OpenUserTable(name, tolerant, mode, given);
    return result;
}

// The definitions of a table to create, in their owning lists.
struct TCreateDefs {
    TVlxNamedDefs Keys;
    TVlxNamedDefs Checks;
    TVlxNamedDefs Rules;
};

void CollectDefs(TVlxServices* services, int16_t level, int32_t keyCount, const TVlxKeySpec* keys,
                 int32_t checkCount, const TVlxCheckRecord* checks, int32_t ruleCount,
                 const TVlxForeignKeyRecord* rules, TCreateDefs& defs)
{
    using VlxEngRecords::Text;
    // A null array counts as an empty list whatever its count says, and a zero or negative count
    // adds nothing. The same holds for the checks and rules below.
    for (int32_t i = 0; keys != nullptr && i < keyCount; ++i)
        defs.Keys.Add(
            new TVlxCandidateKeyDef(Text(keys[i].Name), Text(keys[i].Definition), keys[i].Kind == 1));
    // The condition text is turned into a condition object here, for the table level asked for, so
    // CollectDefs has to run inside the caller's try block.
    for (int32_t i = 0; checks != nullptr && i < checkCount; ++i)
        defs.Checks.Add(
            new TVlxCheckDef(Text(checks[i].Name),
                             TVlxCondition::CreateCondition(services, Text(checks[i].Condition), level)));
    for (int32_t i = 0; rules != nullptr && i < ruleCount; ++i)
        defs.Rules.Add(new TVlxForeignKeyDef(Text(rules[i].Name), Text(rules[i].ChildColumns),
                                             Text(rules[i].ParentTable), Text(rules[i].ParentColumns),
                                             static_cast<uint8_t>(rules[i].UpdateAction),
                                             static_cast<uint8_t>(rules[i].DeleteAction)));
}

int16_t CreateLocalTable(TVlxLocalSession& local, const TVlxTableDescriptor& descriptor,
                         const std::u16string& password, int32_t columnCount, const TVlxFieldSpec* columns,
                         int32_t keyCount, const TVlxKeySpec* keys, int32_t checkCount,
                         const TVlxCheckRecord* checks, int32_t ruleCount, const TVlxForeignKeyRecord* rules)
{
    using VlxEngRecords::Text;
    // Unlike keys, checks and rules, a positive column count without an array is refused, because
    // the copy below would read through the null pointer.
    if (columnCount > 0 && columns == nullptr)
        return VlxEngResult::CouldNotCreateTable;
    // A negative count is raised to 0, so that the end of the range never lies before its start:
    // -1 gives an empty list.
    const std::vector<TVlxFieldSpec> specs(columns, columns + std::max(columnCount, 0));
    const std::u16string name = Utf8ToWide(Text(descriptor.Name));
    TCreateDefs defs;
    int32_t created = 0;
    try {
        CollectDefs(local.GetServices(), descriptor.Level, keyCount, keys, checkCount, checks, ruleCount,
                    rules, defs);
        // The definition lists are passed by address and belong to defs, which lives until this
        // function returns.
        created = local.CreateTable(name, Utf8ToWide(Text(descriptor.LanguageDriver)), true, &defs.Keys,
                                    &defs.Checks, &defs.Rules, specs, descriptor.Capacity, descriptor.Level,
                                    password, descriptor.TableType);
    } catch (const EVlxEngine& error) {
        // Handlers are tried in order, so the one that keeps the engine's own error number stands
        // before the general one, which records 123.
        local.GetServices()->SetError(error.ErrorCode(), error.Description());
        return VlxEngResult::CouldNotCreateTable;
    } catch (const Exception& error) {
        local.GetServices()->SetError(123, error.Message());
        return VlxEngResult::CouldNotCreateTable;
    }
    if (created < 0)
        return VlxEngResult::CouldNotCreateTable;

    // Opened once as a user table (which catalogues it) and closed again.
    const std::u16string key = descriptor.TableType != 0 ? password : local.GetDefaultPassword();
    // A table with a non-zero type is opened with the password it was created with, any other with
    // the session's default password. The open is made directly and not through
    // OpenUserTableAsking, so a wrong password here fails the creation without asking the
    // callback.
    const int32_t relationNo = local.OpenUserTable(name, false, kCreateCheckMode, key);
    if (relationNo < 1)
        return VlxEngResult::CouldNotCreateTable;
    local.CloseRelation(relationNo, true, true);
    return VlxEngResult::Ok;
}

} // namespace

namespace VlxEng {

int16_t CloseUnusedTables(int32_t session)
{
    switch (ConnectedSession(session)) {
    case kLocal:
        LocalSession(session)->CloseUnusedRelations(false);
        return VlxEngResult::Ok;
    case kRemote:
        return RemoteSession(session)->CloseUnusedTables();
    default:
        return VlxEngResult::InvalidSession;
    }
}

int16_t TableExists(int32_t session, const char* tableName)
{
    const std::string name = tableName != nullptr ? std::string(tableName) : std::string();
    switch (ConnectedSession(session)) {
    case kLocal:
        // The answer is reduced to 1 or 0; a session that is invalid or not connected gets
        // InvalidSession instead, so a caller has to tell that code from a plain no.
        return LocalSession(session)->TableExists(Utf8ToWide(name)) ? 1 : 0;
    case kRemote:
        return RemoteSession(session)->TableExists(name);
    default:
        return VlxEngResult::InvalidSession;
    }
}

int16_t FindRelation(int32_t session, const char16_t* tableName)
{
    const std::u16string name = Text16(tableName);
    switch (CheckSessionHandle(session)) {
    case kLocal: {
        // The local lookup takes the name as UTF-8, whereas the remote session is given the UTF-16
        // text.
        const int32_t relationNo = LocalSession(session)->FindRelation(WideToUtf8(name));
        // A relation number means something only within its session, so it is combined with the
        // session into a handle; 0 says that no such table is open.
        return relationNo > 0 ? static_cast<int16_t>(TRelationList::MakeHandle(session, relationNo)) : 0;
    }
    case kRemote:
        return RemoteSession(session)->FindRelation(name);
    default:
        return VlxEngResult::InvalidSession;
    }
}

// The remote branch returns from inside the switch, so everything after it deals with a local
// session only. The local path does not use flag, and reads datasetFlag as a yes or no for a
// tolerant open.
int16_t OpenRelation(int32_t session, const char16_t* tableName, const char16_t* password, int16_t mode,
                     int32_t flag, int32_t datasetFlag)
{
    switch (ConnectedSession(session)) {
    case kLocal:
        break;
    case kRemote:
        return RemoteSession(session)->OpenRelation(Text16(tableName), Text16(password), mode, flag,
                                                    datasetFlag);
    default:
        return VlxEngResult::InvalidSession;
    }
    TVlxLocalSession& local = *LocalSession(session);
    int32_t result = 0;
    try {
        result = OpenUserTableAsking(local, session, Text16(tableName), datasetFlag != 0, mode,
                                     Text16(password));
    } catch (const Exception& error) {
        local.GetServices()->SetError(123, error.Message());
        return VlxEngResult::EngineException;
    } catch (const std::exception& error) {
        // Standard library failures are recorded under the same number 123 as the general engine
        // ones, so that neither kind leaves this function as an exception.
        local.GetServices()->SetError(123, std::string(error.what()));
        return VlxEngResult::EngineException;
    }
    // A positive result is a relation number and is exchanged for its handle. Of the failures only
    // -94 and -38 keep a code of their own; everything else, 0 included, becomes CannotOpenTable.
    if (result > 0)
        return static_cast<int16_t>(local.GetRelationHandle(result));
    if (result == -94)
        return VlxEngResult::OutOfMemory;
    if (result == -38)
        return VlxEngResult::WrongPassword;
    return VlxEngResult::CannotOpenTable;
}

int16_t CreateTable(int32_t session, const TVlxTableDescriptor* descriptor, const char16_t* password,
                    int32_t columnCount, const TVlxFieldSpec* columns, int32_t keyCount,
                    const TVlxKeySpec* keys, int32_t checkCount, const TVlxCheckRecord* checks,
                    int32_t ruleCount, const TVlxForeignKeyRecord* rules)
{
    // The handle is judged before the descriptor, so a call with both wrong reports
    // InvalidSession. The null check then covers the local and the remote path alike.
    const THandleKind kind = CheckSessionHandle(session);
    if (kind == kInvalid)
        return VlxEngResult::InvalidSession;
    if (descriptor == nullptr)
        return VlxEngResult::CouldNotCreateTable;
    if (kind == kRemote)
        // The password and the keys do not travel.
        return RemoteSession(session)->CreateTable(descriptor, columnCount, columns, checkCount, checks,
                                                   ruleCount, rules);
    TVlxLocalSession& local = *LocalSession(session);
    // CreateLocalTable records its failures through the services without testing the pointer, so
    // it must not be entered without them.
    if (local.GetServices() == nullptr)
        return VlxEngResult::CouldNotCreateTable;
    return CreateLocalTable(local, *descriptor, Text16(password), columnCount, columns, keyCount, keys,
                            checkCount, checks, ruleCount, rules);
}

int16_t DeleteTable(int32_t session, const char16_t* tableName, const char16_t* password)
{
    switch (ConnectedSession(session)) {
    case kLocal: {
        // Relation tables of the table's Relation columns go with it.
        const int32_t result = LocalSession(session)->DeleteTable(Text16(tableName), Text16(password),
                                                                  std::vector<uint16_t>(), 1);
        // Zero counts as success here, unlike in OpenRelation. A wrong password is reported
        // straight back, since this function does not ask the password callback.
        if (result >= 0)
            return VlxEngResult::Ok;
        return result == -38 ? VlxEngResult::WrongPassword : VlxEngResult::CannotDeleteTable;
    }
    case kRemote:
        return RemoteSession(session)->DeleteTable(Text16(tableName), Text16(password));
    default:
        return VlxEngResult::InvalidSession;
    }
}

} // namespace VlxEng
