#pragma once

#include <QtCore/QString>

class KvCDHBCIProvider;
class KvCDOFXProvider;
class KvCDOnlineProviderRelation;
class KvCOnlineManager;

// What the online manager tells a window that shows online providers or their connections.
// The manager does not own its controllers: each one unregisters itself before it goes away.
class KvCOnlineGuiProtocol {
 public:
  virtual ~KvCOnlineGuiProtocol() = default;
  virtual void onlineProviderAddedOrDeleted() = 0;
  // `keyPath` is empty when the change is not about one attribute.
  virtual void updateHBCIProviderKeyPath(KvCDHBCIProvider* provider, const QString& keyPath) = 0;
  virtual void updateOFXProviderKeyPath(KvCDOFXProvider* provider, const QString& keyPath) = 0;
  virtual void onlineManagerWillDeallocate(KvCOnlineManager* manager) = 0;
  // Only controllers that answer true to respondsToUpdateOnlineProviderRelation hear this.
  virtual void updateOnlineProviderRelationKeyPath(KvCDOnlineProviderRelation* /*relation*/,
                                                   const QString& /*keyPath*/) {}
  virtual bool respondsToUpdateOnlineProviderRelation() const { return false; }
};
