/*
 * Switches a connection on and off and tells the registered clients. Open, Close and Loaded all go
 * through SetConnected, which does nothing when the state already matches and otherwise runs the
 * descendant's hook between the events. Datasets are kept in a second list besides the clients, so
 * registering and unregistering must update both.
 */
#include "Connection.h"

#include "DataSet.h"
#include "SysExceptions.h"
#include "SysFormat.h"

#include <algorithm>

TCustomConnection::TCustomConnection(TComponent* owner) : TComponent(owner) {}

TCustomConnection::~TCustomConnection() = default;

void TCustomConnection::SetConnected(bool value)
{
    // Only a request to connect is put off during reading; a request to disconnect goes on below.
    if (ComponentState().Contains(csReading) && value) {
        streamedConnected_ = true;
        return;
    }
    if (value == GetConnected())
        return;
    if (value) {
        if (BeforeConnect)
            BeforeConnect(this);
        DoConnect();
        SendConnectEvent(true);
        if (AfterConnect)
            AfterConnect(this);
    } else {
        if (BeforeDisconnect)
            BeforeDisconnect(this);
        // Clients hear of a disconnect before DoDisconnect, while the connection is still up, and
        // of a connect only after DoConnect.
        SendConnectEvent(false);
        DoDisconnect();
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

TDataSet* TCustomConnection::DataSets(int32_t index) const
{
    if (index < 0 || index >= DataSetCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return dataSets_[static_cast<size_t>(index)];
}

void TCustomConnection::RegisterClient(TObject* client, TConnectChangeEvent event)
{
    if (auto* dataSet = dynamic_cast<TDataSet*>(client))
        dataSets_.push_back(dataSet);
    clients_.push_back({client, std::move(event)});
}

// Removes every entry of the client, even if it registered more than once.
void TCustomConnection::UnRegisterClient(TObject* client)
{
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), client), dataSets_.end());
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                  [client](const Client& c) { return c.object == client; }),
                   clients_.end());
}

void TCustomConnection::SendConnectEvent(bool connecting)
{
    // A copy: a client may unregister (and go) while another one hears; it
    // is not told any more.
    const std::vector<Client> clients = clients_;
    for (const Client& client : clients) {
        // Looks in the live list, not the copy, before touching the object, which may be gone by
        // now.
        const bool registered = std::any_of(clients_.begin(), clients_.end(),
                                            [&](const Client& c) { return c.object == client.object; });
        if (!registered)
            continue;
        if (client.event)
            client.event(this, connecting);
        if (auto* dataSet = dynamic_cast<TDataSet*>(client.object))
            dataSet->DataEvent(deConnectChange, connecting ? 1 : 0);
    }
}

void TCustomConnection::Loaded()
{
    TComponent::Loaded();
    if (streamedConnected_) {
        // Cleared first, so that the remembered request is used only once.
        streamedConnected_ = false;
        SetConnected(true);
    }
}
