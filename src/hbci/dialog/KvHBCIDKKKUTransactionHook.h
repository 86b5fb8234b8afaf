#pragma once

#include <QtCore/QVariantMap>

#include <any>
#include <functional>

// Turns one entry of a credit-card statement answer (KvHBCIKey::DIKKU_UmsaetzeArray) into a
// transaction record. The record's class lives with the banking formats, built after the dialog:
// they install the function at start-up (KvHBCIFormats::install). Until then, and for an entry that
// gives no record, the result is empty. Install at start-up, before any dialog runs.
class KvHBCIDKKKUTransactionHook {
 public:
  using Function = std::function<std::any(const QVariantMap& entry)>;
  static void install(Function function);
  static std::any createDkkkuTransactionFromDict(const QVariantMap& entry);
};
