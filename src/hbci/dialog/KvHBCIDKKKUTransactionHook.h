#pragma once

#include <QtCore/QVariantMap>

#include <any>
#include <memory>

// Turns one entry of a credit-card statement answer (KvHBCIKey::DIKKU_UmsaetzeArray) into a
// transaction record. The record's class lives with the banking formats, built after the dialog:
// they install their hook at start-up (KvHBCIFormats::install). The least default makes no record,
// and neither does an entry that gives none: the result is empty.
//
// `installed` may be called from any thread; `install` is meant for start-up, before any dialog
// runs (a caller holding the old hook keeps it alive).
class KvHBCIDKKKUTransactionHook {
 public:
  KvHBCIDKKKUTransactionHook() = default;
  virtual ~KvHBCIDKKKUTransactionHook() = default;
  KvHBCIDKKKUTransactionHook(const KvHBCIDKKKUTransactionHook&) = delete;
  KvHBCIDKKKUTransactionHook& operator=(const KvHBCIDKKKUTransactionHook&) = delete;

  // The record made from one entry; empty here.
  virtual std::any transactionFromEntry(const QVariantMap& entry) const;

  // The installed hook's record.
  static std::any createDkkkuTransactionFromDict(const QVariantMap& entry) {
    return installed()->transactionFromEntry(entry);
  }

  // The installed hook, or the least default.
  static std::shared_ptr<const KvHBCIDKKKUTransactionHook> installed();
  // Replaces the installed hook; null brings back the least default.
  static void install(std::shared_ptr<const KvHBCIDKKKUTransactionHook> hook);
};
