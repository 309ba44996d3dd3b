// TCustomConnection: the base of a component that connects to a database
// and serves datasets. Connected runs the descendant's DoConnect and
// DoDisconnect between the Before/After events; the clients that registered
// (datasets among them) hear of every connect and disconnect.
//
// As with datasets, a concrete connection disconnects in its own destructor
// (DoDisconnect is gone by the time this class's destructor runs).
#pragma once

#include "DBTypes.h"
#include "TComponent.h"

#include <functional>
#include <vector>

class TCustomConnection : public TComponent {
public:
    using TConnectChangeEvent = std::function<void(TObject* sender, bool connecting)>;
    using TNotifyEvent = std::function<void(TObject* sender)>;

    explicit TCustomConnection(TComponent* owner = nullptr);
    ~TCustomConnection() override;

    bool Connected() { return GetConnected(); }
    // While the component is being read, connecting is remembered until
    // Loaded.
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The registered datasets, in the order they registered.
    int32_t DataSetCount() const { return static_cast<int32_t>(dataSets_.size()); }
    TDataSet* DataSets(int32_t index) const;
    // A client (a dataset or any object) and the event it wants on connect
    // and disconnect.
    virtual void RegisterClient(TObject* client, TConnectChangeEvent event = nullptr);
    virtual void UnRegisterClient(TObject* client);

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual bool GetConnected() { return false; }
    // Tells every client: its event, and a dataset deConnectChange.
    void SendConnectEvent(bool connecting);
    void Loaded() override;

private:
    struct Client {
        TObject* object;
        TConnectChangeEvent event;
    };
    std::vector<Client> clients_;
    std::vector<TDataSet*> dataSets_;
    bool streamedConnected_ = false;
};
