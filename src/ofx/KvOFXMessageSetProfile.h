#pragma once

#include "KvOFXAggregate.h"

#include <memory>

class KvOFXMessageSetCore;

// The version-1 aggregate of one message set in an institution's profile: its MSGSETCORE.
// Subclasses read their own services after the core.
class KvOFXMessageSetProfile : public KvOFXAggregate {
 public:
  KvOFXMessageSetProfile();
  explicit KvOFXMessageSetProfile(const QVariantMap& parseDict);
  ~KvOFXMessageSetProfile() override;

  QString className() const override { return QStringLiteral("KvOFXMessageSetProfile"); }
  // The class name, ":\n" and the core's description.
  QString description() const override;

  const std::shared_ptr<KvOFXMessageSetCore>& messageSetCore() const { return messageSetCore_; }
  void setMessageSetCore(const std::shared_ptr<KvOFXMessageSetCore>& v) { messageSetCore_ = v; }

 private:
  std::shared_ptr<KvOFXMessageSetCore> messageSetCore_;
};
