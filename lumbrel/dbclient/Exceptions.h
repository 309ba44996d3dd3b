// The exception classes of the layer and the status vector that every call of
// the client library writes its outcome into.
#pragma once

#include "dbc.h"

#include <ibase.h>

#include <cstdarg>
#include <string>

namespace dbc_internals {

// A client-library status vector with its error text, built once on demand.
class StatusVector {
public:
    // The array has no initial values of its own, so it is cleared before HasErrors or EngineCode
    // can read it.
    StatusVector() { Clear(); }
    StatusVector(const StatusVector& other);
    // A status vector can be copied into a new object but not assigned over an existing one.
    StatusVector& operator=(const StatusVector&) = delete;

    void Clear();
    // The call failed: word 0 is 1 and word 1 is greater than 0.
    bool HasErrors() const { return words[0] == 1 && words[1] > 0; }
    int SqlCode() const;
    // Not const because the text is built on demand, which is why SQLExceptionImpl takes its
    // status by non-const reference.
    const char* ErrorMessage();
    // Gives 0 when word 0 is not 1 and also when word 1 is itself 0. ISC_STATUS can be wider than
    // int, hence the cast.
    int EngineCode() const { return words[0] == 1 ? static_cast<int>(words[1]) : 0; }

    ISC_STATUS* Self() { return words; }
    // Lets the object stand directly as the status argument of a client call, as in
    // EventsImpl::Queue.
    operator ISC_STATUS*() { return words; }

private:
    ISC_STATUS_ARRAY words;
    std::string text;
};

// Context and whole text shared by the three exception kinds.
class ExceptionBase {
public:
    // Leaves both strings empty. The derived constructors start from here and write their own
    // banner, so the general one does not appear in their texts.
    ExceptionBase() {}
    // The format indexes count the hidden this as 1, so message is 3 and its arguments start at 4.
    // A changed parameter list needs new indexes here and in the derived classes.
    ExceptionBase(const std::string& context, const char* message, ...) __attribute__((format(printf, 3, 4)));
    ExceptionBase(const ExceptionBase& other) = default;
    ExceptionBase& operator=(const ExceptionBase& other) = default;
    virtual ~ExceptionBase() {}

    // The returned pointers refer to the member strings and last no longer than the exception
    // object.
    virtual const char* Context() const { return context.c_str(); }
    virtual const char* ErrorMessage() const { return message.c_str(); }
    virtual const char* what() const noexcept { return message.c_str(); }

protected:
    void SetMessage(const std::string& context, const char* format, va_list args);
    void BuildMessage(const char* text);

    std::string context;
    std::string message;
};

// Joins the public exception type, which callers can catch, with the text storage of
// ExceptionBase. Both bases offer the same accessors, so the overrides forward to the stored text.
class LogicExceptionImpl : public DBC::LogicException, public ExceptionBase {
public:
    LogicExceptionImpl() {}
    LogicExceptionImpl(const std::string& context, const char* message, ...)
        __attribute__((format(printf, 3, 4)));
    LogicExceptionImpl(const LogicExceptionImpl& other) = default;
    LogicExceptionImpl& operator=(const LogicExceptionImpl& other) = default;

    // The qualified name calls the base version directly; a plain what() would call this override
    // again.
    const char* what() const noexcept override { return ExceptionBase::what(); }
    const char* Context() const override { return ExceptionBase::Context(); }
    const char* ErrorMessage() const override { return ExceptionBase::ErrorMessage(); }
};

// Adds the two codes taken from the status vector at construction; the default constructor leaves
// them at 0.
class SQLExceptionImpl : public DBC::SQLException, public ExceptionBase {
public:
    SQLExceptionImpl() {}
    SQLExceptionImpl(StatusVector& status, const std::string& context, const char* message, ...)
        __attribute__((format(printf, 4, 5)));
    SQLExceptionImpl(const SQLExceptionImpl& other) = default;
    SQLExceptionImpl& operator=(const SQLExceptionImpl& other) = default;

    const char* what() const noexcept override { return ExceptionBase::what(); }
    const char* Context() const override { return ExceptionBase::Context(); }
    const char* ErrorMessage() const override { return ExceptionBase::ErrorMessage(); }
    int SqlCode() const override { return sqlCode; }
    int EngineCode() const override { return engineCode; }

private:
    int32_t sqlCode = 0;
    int32_t engineCode = 0;
};

// The two type codes are not kept: the constructor turns them into names at the end of the text.
class WrongTypeImpl : public DBC::WrongType, public ExceptionBase {
public:
    WrongTypeImpl() {}
    WrongTypeImpl(const std::string& context, int sqlType, int valueType, const char* message, ...)
        __attribute__((format(printf, 5, 6)));
    WrongTypeImpl(const WrongTypeImpl& other) = default;
    WrongTypeImpl& operator=(const WrongTypeImpl& other) = default;

    const char* what() const noexcept override { return ExceptionBase::what(); }
    const char* Context() const override { return ExceptionBase::Context(); }
    const char* ErrorMessage() const override { return ExceptionBase::ErrorMessage(); }
};

// Names used in the WrongType line; empty for an unknown code.
const char* SqlTypeName(int sqlType);
// Returns a string literal, so the caller must not free it.
const char* ValueTypeName(int valueType);

} // namespace dbc_internals
