// The compound-file peer (peer/CompoundPeer.cpp) as a second process.
#pragma once

#include "StdioPeerProcess.h"

class CompoundPeerProcess : public StdioPeerProcess {
public:
    CompoundPeerProcess() : StdioPeerProcess(VLX_COMPOUND_PEER) {}
};
