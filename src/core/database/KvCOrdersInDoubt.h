#pragma once

#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <memory>

class CryptStoreKey;
class KvCOpenDatabaseManager;

// Orders that went, or were about to go, to the bank and whose outcome this device has not
// heard. Each is written before the message that may carry it out leaves (write-ahead), settled
// (removed) when the bank's verdict on it is read, and otherwise kept until the user confirms
// that he will check it: a kill, a crash or a power cut at any moment leaves every order whose
// verdict was not heard in the list, which the next opening shows. The list is the database's
// own, in its store's metadata (encrypted with it), and belongs to this device's copy: every
// path that puts another store file in place of this one carries it across. Main thread only,
// as the open database.
class KvCOrdersInDoubt {
 public:
  struct Order {
    QString id;      // the record's identity; made when the order is first written
    QString what;    // the kind of order, as the form names it
    QString from;    // the account it went from
    QString to;      // the payee (name and account)
    QString amount;  // amount and currency, as typed
    QDateTime sentAt;
  };

  // The key of the list in the store's metadata: "ordersInDoubt".
  static QString metadataKey();
  // Adds `order` (replacing the record of the same id; an order without id gets one) and writes
  // the store's metadata through to the disk at once, without saving anything else of the
  // database. The id written, or empty (nothing written) when the database has no store or the
  // write failed.
  static QString record(KvCOpenDatabaseManager& database, const Order& order);
  // The bank's verdict on the order of `id` was heard (or the user confirmed it): its record goes,
  // written through to the disk. True also when there is no such record; false when the write
  // failed.
  static bool settle(KvCOpenDatabaseManager& database, const QString& id);
  // The orders kept, oldest first.
  static QList<Order> kept(const KvCOpenDatabaseManager& database);
  // Drops the kept orders of `ids` and writes; false when the write failed.
  static bool confirm(KvCOpenDatabaseManager& database, const QStringList& ids);
  // The reminder of the kept orders (what, from where, to whom, how much, when sent, and what to
  // check before sending again), whose confirming button drops the orders it shows; its other
  // way out keeps them for the next opening. Null when none is kept.
  static KvErrorPtr reminder(KvCOpenDatabaseManager& database);

  // ---- Carrying the list across a replaced store file
  // A store file that takes the place of this device's (a WLAN take-over, a cloud copy) holds
  // another list, and the device's own cannot be read without the password: while the list
  // holds orders (a marker file beside the store says so, nothing more), the file it replaces
  // is kept beside it, "<name>_replaced.db", until the next opening with the password has taken
  // its list over.
  static QString replacedStorePathFor(const QString& storePath);
  // Keeps a copy of `oldStorePath` (or of the replaced store still kept beside it) as the
  // replaced store of `newStorePath`, its data and name on the disk, when it holds orders; one
  // kept for `newStorePath` already stays, as it holds the older list. True when there is
  // nothing to keep or it is kept; `made` (when given) tells whether this call made it.
  static bool keepReplacedStore(const QString& oldStorePath, const QString& newStorePath,
                                bool* made = nullptr);
  // Removes the copy keepReplacedStore made for `newStorePath` when the replacement did not
  // happen after all.
  static void dropKeptStore(const QString& newStorePath);
  // At an opening, with the store's key (`key`, whose password is still known): the list of a
  // replaced store kept beside it becomes the database's list, written through, and the kept
  // file goes. A kept file the key cannot read goes with a warning.
  static void takeOverReplacedStore(KvCOpenDatabaseManager& database,
                                    const std::shared_ptr<const CryptStoreKey>& key);
};
