// The program's own exception: a standard exception carrying a message.
#pragma once

#include <exception>
#include <string>

#include <wx/string.h>

class JXError : public std::exception {
public:
    // Keeps the message as UTF-8.
    explicit JXError(const wxString& message);
    ~JXError() override;

    const char* what() const noexcept override;

private:
    std::string m_message;
};
