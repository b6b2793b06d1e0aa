#pragma once
// HolderSource: the loyalty-card (CardSystem) steps the comparison thread's client step uses.
// The thread asks its source for a holder, loads the contact-type catalogue and lets the source
// map the holder answer into the client tables; without a source (no CardSystem configured or
// built) the client step stops before asking.
//
//   std::unique_ptr<HolderSource> cs = factory(shared);   // one per comparison thread
//   QStringList answer = cs->GetHolderInfo(clientId);     // header lines, empty line, XML lines
//   ContactTypeTable types; cs->LoadContactTypes(types, nullptr, false);
//   cs->StoreHolder(answer, clientDS, addressDS, addrs, types, phonesDS, emailsDS);
//
// Threading: a source is used by the one thread that made it (the comparison thread). Errors are
// raised as StationError; the thread swallows them per order.

#include "core/errors.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class Dataset;
class Shared;

// One record per Address element of a holder answer, in answer order.
struct TAddrInfo {
    qint64 countryId = 0;
    QString countryName;
    qint64 townId = 0;
    QString townName;
    qint64 streetId = 0;
    QString streetName;
};
using TAddrInfos = QVector<TAddrInfo>;

// The in-memory contact-type table (lives for one client step).
struct ContactType {
    qint64 id = 0;           // Contact_ID
    QString name;            // Contact_Name (100 characters)
    bool email = false;      // Contact_EMail
    bool phone = false;      // Contact_Phone
    bool dispatch = false;   // Contact_Dispatch
};
using ContactTypeTable = QVector<ContactType>;

// The CardSystem could not be reached or did not answer in time, or its answer was not the one
// asked for: the connection has been dropped and the request may be made again later.
class CardSystemUnavailable : public StationError {
public:
    using StationError::StationError;
};

class HolderSource {
public:
    virtual ~HolderSource() = default;

    // The GetHolderInfo exchange: every answer line (header lines, the empty line, the body's
    // lines). Raises StationError when the server cannot be reached.
    virtual QStringList GetHolderInfo(qint64 holderId) = 0;

    // Fills the table from GetContactsInfo unless it holds rows and force is false; when forced,
    // keepText (if given) receives the catalogue XML without its declaration line.
    virtual void LoadContactTypes(ContactTypeTable& table, QStringList* keepText, bool force) = 0;

    // Maps a holder answer into the client, address, phone and e-mail data sets and collects one
    // TAddrInfo per stored Address element. Client and address changes are applied by the caller;
    // phone and e-mail rows are applied here.
    virtual void StoreHolder(const QStringList& answer, Dataset& client, Dataset& address, TAddrInfos& addrs,
                             ContactTypeTable& types, Dataset& phones, Dataset& emails) = 0;

    // What the last StoreHolder could not store (an address or contact row refused, a phone or
    // e-mail row not applied), one line each; empty when the holder was stored whole.
    virtual QStringList storeProblems() const { return {}; }

    // Asks a request in progress to end at once (the thread is stopping); callable from any thread.
    virtual void cancel() {}
};

// Makes the source a comparison thread uses; an empty factory, or one returning null, means no
// CardSystem: the client step stops before asking for the holder.
using HolderSourceFactory = std::function<std::unique_ptr<HolderSource>(const Shared&)>;
