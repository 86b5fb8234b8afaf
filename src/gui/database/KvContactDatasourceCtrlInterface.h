#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include "KvContactElement.h"

class KvCContactManagerInterface;
class KvTableView;

// The contacts list's data source and delegate: its rows, its selection and the search (which
// filters the list and adds matching address-book persons). Main thread only.
class KvContactDatasourceCtrlInterface {
 public:
  virtual ~KvContactDatasourceCtrlInterface() = default;
  virtual void setContactManager(KvCContactManagerInterface* manager) = 0;
  // The list it feeds (kept without ownership); null detaches it.
  virtual void setTableView(KvTableView* table) = 0;
  virtual QList<KvContactElement> currentSelectedContacts() const = 0;
  // Selects the contact's row; false when the list does not show it.
  virtual bool selectContact(KvCDContact* contact) = 0;
  virtual void deselectAllRows() = 0;
  virtual void setSearchString(const QString& text) = 0;
  virtual bool searchIsActive() const = 0;
  virtual void reloadData() = 0;
};
