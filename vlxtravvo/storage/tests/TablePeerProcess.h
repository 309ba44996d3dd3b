// The table peer (peer/TablePeer.cpp) as a second process.
#pragma once

#include "StdioPeerProcess.h"

class TablePeerProcess : public StdioPeerProcess {
public:
    TablePeerProcess() : StdioPeerProcess(VLX_TABLE_PEER) {}
};
