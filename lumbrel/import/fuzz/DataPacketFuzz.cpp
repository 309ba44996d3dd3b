// libFuzzer target: any bytes as the exchange tool's data packet, decoded
// and read for a fixed set of wanted columns.
#include "DataPacket.h"

#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer initializer;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    QhiRows rows;
    wxString error;
    ReadDataPacketBytes(bytes, wxS("T.dat"), {wxS("A"), wxS("State"), wxS("B")}, rows, error);
    DecodeEntities(wxString::FromUTF8(bytes.data(), bytes.size()));
    return 0;
}
