// Calls of functions in outside libraries, declared for the engine
// language: each session's services object owns one TExternalCalls with
// the list of declared functions, the libraries loaded for them, and the
// call itself (libffi, the platform's C calling convention).
//
// Libraries are loaded under a plain file name from the driver folder only
// (VlxLibraryFolders); the base directory the session sets (its database
// folder) is kept but is never a place libraries are loaded from.  A
// library or procedure that cannot be bound answers -2; a library is tried
// again at the next call.
//
// A function that crashes takes the process with it: only C++ exceptions
// thrown by the callee are caught (answer -1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VlxMemberAttributes.h"
#include "WinLibraries.h"

class TUserStackBuilder;

// The parameter-type code of a string parameter (the others are language
// types: 1 integer, 2 real; 0 is no result).
constexpr uint8_t kExternalStringType = 11;
// The group code under which calls of outside functions are coded.
constexpr uint8_t kExternalCallGroup = 231;

struct TLoadedDllEntry {
    std::string Name;
    HMODULE Handle = nullptr;
};

struct TExternalFunction {
    TMemberAttributes Attributes;
    std::string ProcedureName;
    std::vector<uint8_t> ParamTypes; // [0] the result, then the parameters
    int32_t Library = 0;             // index in the function list's library table
    void* Address = nullptr;         // nullptr until bound
};

class TFunctionList {
public:
    explicit TFunctionList(uint8_t groupCode) : GroupCode(groupCode) {}

    // Names compare without regard to case; numbers count from 1.
    bool Find(const std::string& name, int32_t& number, TMemberAttributes& attributes) const;
    bool GetAttributes(int32_t number, TMemberAttributes& attributes) const;
    TExternalFunction* Function(int32_t number);
    int32_t Count() const { return static_cast<int32_t>(functions_.size()); }
    // The library table's entry of a name (added when new).
    int32_t LibraryIndex(const std::string& library);
    TLoadedDllEntry& Library(int32_t index) { return libraries_[static_cast<size_t>(index)]; }
    int32_t LibraryCount() const { return static_cast<int32_t>(libraries_.size()); }
    int32_t Add(TExternalFunction function);
    // Every library handle and procedure address back to none.
    void ResetBindings();
    void Clear();

    uint8_t GroupCode;

private:
    std::vector<TExternalFunction> functions_;
    std::vector<TLoadedDllEntry> libraries_;
};

class TExternalCalls {
public:
    TExternalCalls();
    ~TExternalCalls();
    TExternalCalls(const TExternalCalls&) = delete;
    TExternalCalls& operator=(const TExternalCalls&) = delete;

    void SetBaseDirectory(const std::string& directory);
    const std::string& BaseDirectory() const { return baseDirectory_; }

    // Declares a function: its name in the language, the library's plain
    // file name, the procedure the library exports, a parameter list
    // ("A, B: Integer; X: Real; VAR S: String") and the result type name
    // ("Integer", "Real", or empty for none).  The function's number, or
    // -50 for a type name that is not Integer, Real or String (parameters),
    // -71 for a name declared before, -45 for a name that is not an
    // identifier, minus the declaration parser's code for a bad list.
    int32_t DeclareFunction(const std::string& name, const std::string& library, const std::string& procedure,
                            const std::string& parameters, const std::string& resultType);

    bool FindFunction(const std::string& name, int32_t& number, TMemberAttributes& attributes) const;
    bool GetAttributes(int32_t number, TMemberAttributes& attributes) const;
    // Calls function number with the arguments in entries 2..n+1 of the
    // stack and the result into entry 0 (its kind chooses the result: 18
    // none, 3 a double, 16 or 20 a 32-bit integer).  String parameters are
    // passed as 8-bit (UTF-8) buffers of at least 256 bytes that the callee
    // may write into; their texts come back into the entries.  0, -1 when
    // the callee threw or the arguments do not fit the declaration, -2 when
    // its library or procedure cannot be bound.
    int32_t Call(int32_t number, TUserStackBuilder& arguments);
    // The library's handle, loading it when needed; nullptr when it cannot
    // be loaded (or its name is not a plain name).
    HMODULE LoadDll(const std::string& name);
    // True when the library and every procedure of its functions are bound.
    bool BindLibrary(int32_t library);
    void UnloadAll();
    TFunctionList& Functions() { return functions_; }

private:
    std::string baseDirectory_;
    TFunctionList functions_;
    std::vector<TLoadedDllEntry> loaded_;
};
