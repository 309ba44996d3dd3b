#include "kxSyncTogether.h"

#include "WinError.h"

#include <cstdint>
#include <system_error>
#include <thread>

namespace kxJournal {

bool SyncTogether(const std::vector<THandle>& handles, size_t& failed)
{
    std::vector<uint32_t> errors(handles.size(), 0);
    auto sync = [&handles, &errors](size_t i) {
        if (!FileDataSync(handles[i])) {
            const uint32_t error = GetLastError();
            errors[i] = error != 0 ? error : ERROR_GEN_FAILURE;
        }
    };
    // The first file is synced on this thread, each other one on a thread
    // of its own (or here too, where no thread can be had).
    std::vector<std::thread> helpers;
    helpers.reserve(handles.size());
    for (size_t i = 1; i < handles.size(); ++i) {
        try {
            helpers.emplace_back(sync, i);
        } catch (const std::system_error&) {
            sync(i);
        }
    }
    if (!handles.empty())
        sync(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (size_t i = 0; i < handles.size(); ++i)
        if (errors[i] != 0) {
            failed = i;
            SetLastError(errors[i]);
            return false;
        }
    return true;
}

} // namespace kxJournal
