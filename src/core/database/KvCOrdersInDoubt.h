#pragma once

#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

class KvCOpenDatabaseManager;

// Orders whose outcome is unknown (they went to the bank, and the bank's answer never came) that
// the user has not been told of because the program ended first (a quit by the system). They are
// kept in the database's own store, in its metadata (encrypted with it), until the user confirms
// the reminder the next opening shows. Main thread only, as the open database.
class KvCOrdersInDoubt {
 public:
  struct Order {
    QString what;    // the kind of order, as the form names it
    QString from;    // the account it went from
    QString to;      // the payee (name and account)
    QString amount;  // amount and currency, as typed
    QDateTime sentAt;
  };

  // The key of the list in the store's metadata: "ordersInDoubt".
  static QString metadataKey();
  // Adds `order` and saves the database at once; false (the order kept in memory only) when the
  // database has no store or the save failed.
  static bool keep(KvCOpenDatabaseManager& database, const Order& order);
  // The orders kept, oldest first.
  static QList<Order> kept(const KvCOpenDatabaseManager& database);
  // Drops every kept order and saves; false when the save failed.
  static bool confirm(KvCOpenDatabaseManager& database);
  // The reminder of the kept orders (what, from where, to whom, how much, when sent, and what to
  // check before sending again), whose confirming button drops them; its other way out keeps
  // them for the next opening. Null when none is kept.
  static KvErrorPtr reminder(KvCOpenDatabaseManager& database);
};
