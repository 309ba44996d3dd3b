// libFuzzer target: any bytes as the exchange tool's data packet, decoded
// and read for a fixed set of wanted columns.
#include "DataPacket.h"
#include "StrictText.h"

#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer initializer;
    wxString packet;
    DecodeStrictText(std::string(reinterpret_cast<const char*>(data), size), packet);
    NormalizeLineEnds(packet);
    QhiRows rows;
    wxString error;
    ReadDataPacket(packet, wxS("T.dat"), {wxS("A"), wxS("State"), wxS("B")}, rows, error);
    DecodeEntities(packet);
    return 0;
}
