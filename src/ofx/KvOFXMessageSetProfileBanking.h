/*
 * Holds the transfer, e-mail and closing-statement services of a banking profile as plain values
 * on top of the base's core. An object is either filled by the parsing constructor or starts from
 * the in-class defaults and is built up with the setters. The setters store what they get without
 * checks and touch no other field, so they can be called in any order. description() reads the
 * current values at each call.
 */
#pragma once

#include "KvOFXMessageSetProfile.h"

// The banking message set of a profile (BANKMSGSETV1): the core, closing statements, e-mail
// services and the transfer profile (XFERPROF).
class KvOFXMessageSetProfileBanking : public KvOFXMessageSetProfile {
 public:
  KvOFXMessageSetProfileBanking() = default;
  explicit KvOFXMessageSetProfileBanking(const QVariantMap& parseDict);
  QString className() const override { return QStringLiteral("KvOFXMessageSetProfileBanking"); }
  // The profile's description, then one "\n   …" line per service.
  QString description() const override;

  bool closingStatementInformationAvailable() const {
    return closingStatementInformationAvailable_;
  }
  void setClosingStatementInformationAvailable(bool v) {
    closingStatementInformationAvailable_ = v;
  }
  bool supportsEMail() const { return supportsEMail_; }
  void setSupportsEMail(bool v) { supportsEMail_ = v; }
  bool supportsNotification() const { return supportsNotification_; }
  void setSupportsNotification(bool v) { supportsNotification_ = v; }
  // Refers to the member itself, so a later setNoProcessingDays() shows through a kept reference,
  // which must not outlive the object.
  const QStringList& noProcessingDays() const { return noProcessingDays_; }
  void setNoProcessingDays(const QStringList& v) { noProcessingDays_ = v; }
  // Kept as the text found in PROCENDTM; nothing here turns it into a time of day. Empty when the
  // tag or its aggregate is missing.
  const QString& processingEndTime() const { return processingEndTime_; }
  void setProcessingEndTime(const QString& v) { processingEndTime_ = v; }
  bool supportsScheduledTransfers() const { return supportsScheduledTransfers_; }
  void setSupportsScheduledTransfers(bool v) { supportsScheduledTransfers_ = v; }
  bool supportsRecurringTransfers() const { return supportsRecurringTransfers_; }
  void setSupportsRecurringTransfers(bool v) { supportsRecurringTransfers_ = v; }
  bool supportsModifyTransfers() const { return supportsModifyTransfers_; }
  void setSupportsModifyTransfers(bool v) { supportsModifyTransfers_ = v; }
  bool supportsModifyModels() const { return supportsModifyModels_; }
  void setSupportsModifyModels(bool v) { supportsModifyModels_ = v; }
  qint64 modelWindow() const { return modelWindow_; }
  void setModelWindow(qint64 v) { modelWindow_ = v; }
  qint64 daysWith() const { return daysWith_; }
  void setDaysWith(qint64 v) { daysWith_ = v; }
  qint64 defaultNumberOfDaysToPay() const { return defaultNumberOfDaysToPay_; }
  void setDefaultNumberOfDaysToPay(qint64 v) { defaultNumberOfDaysToPay_ = v; }

 private:
  bool closingStatementInformationAvailable_ = false;
  // False is also what remains when the profile has no EMAILPROF, so it does not tell a refused
  // service from an unstated one.
  bool supportsEMail_ = false;
  bool supportsNotification_ = false;
  QStringList noProcessingDays_;
  QString processingEndTime_;
  bool supportsScheduledTransfers_ = false;
  bool supportsRecurringTransfers_ = false;
  bool supportsModifyTransfers_ = false;
  bool supportsModifyModels_ = false;
  // 0 likewise stands for all three numbers when XFERPROF is missing; callers cannot tell that
  // from a 0 that was set.
  qint64 modelWindow_ = 0;
  qint64 daysWith_ = 0;
  qint64 defaultNumberOfDaysToPay_ = 0;
};
