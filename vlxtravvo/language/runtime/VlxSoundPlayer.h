// The sound output of the language's "PlaySound": a WAV sound held in
// memory or named by a file, played to its end before the call returns.
// This system has no sound device of its own; the default player reports
// that it could not play, and tests install one that records its calls.
#pragma once

#include <functional>
#include <string>

namespace VlxSoundPlayer {

// A player answers true when the sound was played.
using TPlayer = std::function<bool(const std::string& data, const std::string& fileName)>;

// Installs a player (an empty one restores the default); the previous one
// is answered.
TPlayer SetPlayer(TPlayer player);
// The bytes of a WAV file.
bool PlayData(const std::string& data);
bool PlayFile(const std::string& fileName);

} // namespace VlxSoundPlayer
