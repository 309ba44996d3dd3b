// The process-wide sound player of the language.  Used from the engine's
// thread only.
#include "VlxSoundPlayer.h"

#include <utility>

namespace VlxSoundPlayer {

namespace {

TPlayer& Current()
{
    static TPlayer player;
    return player;
}

} // namespace

TPlayer SetPlayer(TPlayer player)
{
    return std::exchange(Current(), std::move(player));
}

bool PlayData(const std::string& data)
{
    return Current() ? Current()(data, std::string()) : false;
}

bool PlayFile(const std::string& fileName)
{
    return Current() ? Current()(std::string(), fileName) : false;
}

} // namespace VlxSoundPlayer
