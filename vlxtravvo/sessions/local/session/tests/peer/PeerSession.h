// What the helper programs of the tests of several processes share: how a
// program reports a failure on its output and ends, and how it makes a
// local session on a database.
#pragma once

#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxSession.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace peer {

// Prints "fail <what>[: <the session's error text>]" and ends with code 2.
[[noreturn]] inline void Fail(const std::string& what, TVlxLocalSession* session = nullptr)
{
    std::cout << "fail " << what;
    if (session)
        std::cout << ": " << session->GetServices()->GetErrorMessage();
    std::cout << std::endl;
    std::exit(2);
}

// A session on the database at `location`; `code` is what opening it
// answered (0: open).
inline TVlxLocalSession* NewSession(const std::string& location, int32_t& code)
{
    auto owned = std::make_unique<TVlxLocalSession>();
    TVlxLocalSession* session = owned.get();
    std::unique_ptr<TVlxSession> base(std::move(owned));
    const int32_t number = VlxSession::GetSessionList().Add(base);
    session->Connect(static_cast<uint16_t>(number));
    session->SetLocation(location);
    code = session->OpenDatabase();
    return session;
}

} // namespace peer
