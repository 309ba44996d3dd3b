/*
 * Converts the message at construction; what() returns a pointer into the exception object.
 */
#include "JXError.h"

#include "TextConversion.h"

JXError::JXError(const wxString& message) : m_message(ToStdString(message)) {}

JXError::~JXError() = default;

const char* JXError::what() const noexcept
{
    return m_message.c_str();
}
