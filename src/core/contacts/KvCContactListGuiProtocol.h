#pragma once

#include <QtCore/QString>

class KvCContactManager;
class KvCDContact;

// The callbacks of a GUI controller registered with the contact manager. All are required.
// Main thread only.
class KvCContactListGuiProtocol {
 public:
  virtual ~KvCContactListGuiProtocol() = default;
  virtual void personListUpdated() = 0;
  virtual void companiesListUpdated() = 0;
  virtual void bothListsUpdated() = 0;
  // The contact is already out of its list.
  virtual void contactWillBeDeleted(KvCDContact* contact) = 0;
  virtual void updateContactKeyPath(KvCDContact* contact, const QString& keyPath) = 0;
  virtual void contactsManagerWillDeallocate(KvCContactManager* manager) = 0;
};
