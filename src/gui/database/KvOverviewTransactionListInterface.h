#pragma once

#include <QtCore/QList>

class KvCDEntry;
class KvCOpenDatabaseManager;
class QFont;
class QString;
class QWidget;

// The read-only list of entries on the overview page (the transaction list's external list
// view). The overview section owns it and places its view. Main thread only.
class KvOverviewTransactionListInterface {
 public:
  virtual ~KvOverviewTransactionListInterface() = default;
  virtual QWidget* view() = 0;
  // The entries to show (not owned); empty shows none.
  virtual void setTransactions(const QList<KvCDEntry*>& entries) = 0;
  virtual void setTitle(const QString& title) = 0;
  virtual void setFont(const QFont& font) = 0;
  virtual void setInsetTop(double inset) = 0;
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) = 0;
};
