// Outside functions: declaration, binding and the call through libffi.
#include "VlxExternalCalls.h"

#include <algorithm>
#include <cstring>
#include <ffi.h>

#include "EasyPars.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "UserStackBuilder.h"
#include "VlxLanguageTypes.h"
#include "VlxLibraryFolders.h"
#include "VlxParse.h"

namespace {

// Keeps the outside functions a session declares and calls them by number. DeclareFunction checks
// and stores a function without touching its library; the first Call binds the library, turns the
// stack entries into C arguments, and writes the result and changed arguments back. Library
// handles sit in two places: loaded_ owns them and frees them in UnloadAll, while the function
// list's table only notes which libraries are bound.
constexpr int32_t kCallFailed = -1;
constexpr int32_t kNotBound = -2;
constexpr size_t kMinStringBuffer = 256;

} // namespace

bool TFunctionList::Find(const std::string& name, int32_t& number, TMemberAttributes& attributes) const
{
    // The outputs are set on a match only; a caller must not read them after false.
    for (size_t i = 0; i < functions_.size(); ++i) {
        if (AnsiSameText(functions_[i].Attributes.Name, name)) {
            number = static_cast<int32_t>(i) + 1;
            attributes = functions_[i].Attributes;
            return true;
        }
    }
    return false;
}

bool TFunctionList::GetAttributes(int32_t number, TMemberAttributes& attributes) const
{
    if (number < 1 || number > Count())
        return false;
    attributes = functions_[static_cast<size_t>(number - 1)].Attributes;
    return true;
}

TExternalFunction* TFunctionList::Function(int32_t number)
{
    if (number < 1 || number > Count())
        return nullptr;
    // Points into the vector, so a later Add may leave it dangling; fetch it anew after declaring.
    return &functions_[static_cast<size_t>(number - 1)];
}

int32_t TFunctionList::LibraryIndex(const std::string& library)
{
    for (size_t i = 0; i < libraries_.size(); ++i) {
        // Library names compare exactly, unlike function names: two spellings that differ in case
        // get two entries.
        if (libraries_[i].Name == library)
            return static_cast<int32_t>(i);
    }
    libraries_.push_back({library, nullptr});
    return static_cast<int32_t>(libraries_.size()) - 1;
}

int32_t TFunctionList::Add(TExternalFunction function)
{
    functions_.push_back(std::move(function));
    return Count();
}

void TFunctionList::ResetBindings()
{
    // Only forgets the handles; freeing them is left to the list in TExternalCalls that owns them.
    for (TLoadedDllEntry& library : libraries_)
        library.Handle = nullptr;
    for (TExternalFunction& function : functions_)
        function.Address = nullptr;
}

void TFunctionList::Clear()
{
    functions_.clear();
    libraries_.clear();
}

TExternalCalls::TExternalCalls() : functions_(kExternalCallGroup) {}

TExternalCalls::~TExternalCalls()
{
    UnloadAll();
}

void TExternalCalls::SetBaseDirectory(const std::string& directory)
{
    baseDirectory_ = directory;
    // An empty directory stays empty instead of turning into a lone backslash.
    if (!baseDirectory_.empty() && baseDirectory_.back() != '\\' && baseDirectory_.back() != '/')
        baseDirectory_ += '\\';
}

int32_t TExternalCalls::DeclareFunction(const std::string& name, const std::string& library,
                                        const std::string& procedure, const std::string& parameters,
                                        const std::string& resultType)
{
    if (!VlxParse::IsValidIdentifier(name))
        return -45;
    int32_t existing;
    TMemberAttributes attributes;
    // The search ignores case, so "sum" is refused once "Sum" is declared.
    if (FindFunction(name, existing, attributes))
        return -71;
    TExternalFunction function;
    function.ProcedureName = procedure;
    function.Attributes.Name = name;
    function.Attributes.AltName = name;
    TEasyMemberSignature result;
    if (!resultType.empty()) {
        const int32_t type = Vlx02::TypeNameToType(resultType);
        if (type != ltInteger && type != ltReal)
            return -50;
        result.Type = static_cast<uint16_t>(type);
    }
    // The result must take place 0 before the parser gets the list, because the loop below reads
    // parameters from 1.
    function.Attributes.Signature.push_back(result);
    if (const int32_t failed = VlxMembers::ParseParameters(parameters, function.Attributes.Signature))
        return failed;
    // Reduces the signature to one code per place: a Real result with "A: Integer; S: String"
    // gives 2, 1, 11.
    function.ParamTypes.push_back(static_cast<uint8_t>(result.Type));
    for (size_t i = 1; i < function.Attributes.Signature.size(); ++i) {
        const uint16_t type = function.Attributes.Signature[i].Type;
        if (type == ltString)
            function.ParamTypes.push_back(kExternalStringType);
        else if (type == ltInteger || type == ltReal)
            function.ParamTypes.push_back(static_cast<uint8_t>(type));
        else
            return -50;
    }
    // Equals the number Add returns below, since the function is not yet counted here.
    function.Attributes.Code = functions_.Count() + 1;
    // Comes after the checks, so a refused declaration leaves no entry in the library table.
    function.Library = functions_.LibraryIndex(library);
    return functions_.Add(std::move(function));
}

bool TExternalCalls::FindFunction(const std::string& name, int32_t& number,
                                  TMemberAttributes& attributes) const
{
    return functions_.Find(name, number, attributes);
}

bool TExternalCalls::GetAttributes(int32_t number, TMemberAttributes& attributes) const
{
    return functions_.GetAttributes(number, attributes);
}

HMODULE TExternalCalls::LoadDll(const std::string& name)
{
    for (const TLoadedDllEntry& entry : loaded_) {
        if (entry.Name == name)
            return entry.Handle;
    }
    // An unfit name gives an empty path, which must not reach the loader. The name is cut to 255
    // characters for the path only; the cache keeps it whole.
    const std::string path = VlxLibraryFolders::LibraryPath(name.substr(0, 255));
    if (path.empty())
        return nullptr;
    HMODULE handle = LoadLibraryA(path);
    // Failures are not remembered, which is what lets a later call try again.
    if (handle)
        loaded_.push_back({name, handle});
    return handle;
}

bool TExternalCalls::BindLibrary(int32_t library)
{
    if (library < 0 || library >= functions_.LibraryCount())
        return false;
    TLoadedDllEntry& entry = functions_.Library(library);
    // A bound library comes here again when a function was declared for it later; its handle is
    // reused and its functions are looked up afresh.
    HMODULE handle = entry.Handle ? entry.Handle : LoadDll(entry.Name);
    if (!handle)
        return false;
    // Addresses are collected first and stored only when every one was found, so one missing
    // procedure leaves the functions as they were before.
    std::vector<std::pair<TExternalFunction*, void*>> bound;
    for (int32_t number = 1; number <= functions_.Count(); ++number) {
        TExternalFunction* function = functions_.Function(number);
        if (function->Library != library)
            continue;
        void* address = GetProcAddress(handle, function->ProcedureName);
        if (!address)
            return false;
        bound.emplace_back(function, address);
    }
    for (auto& [function, address] : bound)
        function->Address = address;
    entry.Handle = handle;
    return true;
}

void TExternalCalls::UnloadAll()
{
    // Bindings go first, so no function keeps an address inside a freed library. Declarations
    // stay, and the next Call binds again.
    functions_.ResetBindings();
    for (TLoadedDllEntry& entry : loaded_)
        FreeLibrary(entry.Handle);
    loaded_.clear();
}

int32_t TExternalCalls::Call(int32_t number, TUserStackBuilder& arguments)
{
    TExternalFunction* function = functions_.Function(number);
    if (!function)
        return kNotBound;
    if (!function->Address)
        BindLibrary(function->Library);
    if (!function->Address)
        return kNotBound;

    const size_t count = function->ParamTypes.size() - 1;
    // Entry 0 takes the result and parameters start at entry 2, so two parameters need at least
    // four entries.
    if (arguments.Count() < static_cast<int32_t>(count) + 2)
        return kCallFailed;

    // Sized up front because libffi gets pointers to these elements; growing a vector later would
    // move them.
    std::vector<ffi_type*> types(count);
    std::vector<void*> values(count);
    std::vector<int32_t> integers(count);
    std::vector<char*> pointers(count);
    std::vector<std::string> buffers(count);
    for (size_t i = 0; i < count; ++i) {
        TUserStackEntry& entry = arguments.Entry(static_cast<int32_t>(i) + 2);
        // Bit 2 of the flags marks an argument passed by reference.
        const bool byReference = (entry.Flags & 2) != 0;
        if (function->ParamTypes[i + 1] == kExternalStringType) {
            const std::string text = WideToUtf8(arguments.EntryText(static_cast<int32_t>(i) + 2));
            // "abc" gets 256 zeroed bytes, and a text of 300 bytes gets 301, so there is always
            // room for the closing zero.
            buffers[i].assign(std::max(text.size() + 1, kMinStringBuffer), '\0');
            std::memcpy(buffers[i].data(), text.data(), text.size());
            pointers[i] = buffers[i].data();
            types[i] = &ffi_type_pointer;
            values[i] = &pointers[i];
        } else if (byReference) {
            // Passes the address of the entry's own value, so the callee's change lands directly
            // on the stack.
            pointers[i] = reinterpret_cast<char*>(&entry.Value);
            types[i] = &ffi_type_pointer;
            values[i] = &pointers[i];
        } else if (entry.Kind == uskReal) {
            types[i] = &ffi_type_double;
            values[i] = &entry.Value.Real;
        } else if (entry.Kind == uskInt32 || entry.Kind == uskInt64) {
            // Integers travel as 32 bits: 0x100000005 arrives as 5.
            integers[i] = static_cast<int32_t>(entry.Value.Integer);
            types[i] = &ffi_type_sint32;
            values[i] = &integers[i];
        } else {
            return kCallFailed;
        }
    }

    // The result type follows the kind the caller set in entry 0, not the declared one; other
    // kinds mean no result.
    const uint16_t resultKind = arguments.Entry(0).Kind;
    ffi_type* resultType = &ffi_type_void;
    if (resultKind == uskReal)
        resultType = &ffi_type_double;
    else if (resultKind == uskInt32 || resultKind == uskInt64)
        resultType = &ffi_type_sint32;

    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), resultType, types.data()) != FFI_OK)
        return kCallFailed;
    // libffi widens small integer results to ffi_arg, so a plain int32_t would be too small to
    // receive one.
    union {
        ffi_arg Integer;
        double Real;
    } result {};
    int32_t outcome = 0;
    try {
        ffi_call(&cif, reinterpret_cast<void (*)()>(function->Address), &result, values.data());
    } catch (...) {
        outcome = kCallFailed;
    }

    if (outcome == 0) {
        if (resultType == &ffi_type_double)
            arguments.PutReal(0, result.Real);
        else if (resultType == &ffi_type_sint32)
            arguments.PutInteger(0, static_cast<int32_t>(result.Integer));
    }
    // Runs after a throw as well, so texts the callee had changed still come back. For integers by
    // reference the low half is sign-extended: 0xFFFFFFFF becomes -1.
    for (size_t i = 0; i < count; ++i) {
        const int32_t index = static_cast<int32_t>(i) + 2;
        TUserStackEntry& entry = arguments.Entry(index);
        if (function->ParamTypes[i + 1] == kExternalStringType) {
            // Building from c_str() stops at the first zero and so drops the padding.
            arguments.PutString(index, Utf8ToWide(std::string(buffers[i].c_str())));
        } else if ((entry.Flags & 2) && (entry.Kind == uskInt32 || entry.Kind == uskInt64)) {
            // The callee wrote a 32-bit integer into the value's low half.
            entry.Value.Integer = static_cast<int32_t>(entry.Value.Integer & 0xFFFFFFFF);
        }
        // Clears every flag except the by-reference bit.
        entry.Flags &= 2;
    }
    return outcome;
}
