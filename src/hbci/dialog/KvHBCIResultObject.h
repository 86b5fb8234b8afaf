#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <any>
#include <map>
#include <memory>
#include <optional>

class KvHBCIResult_AccountBalance;
class KvHBCIResultBankMessage;
class KvHBCISegmentHIKIM;

// The result of one FinTS job: values under fixed keys and the bank's return messages, sorted
// into errors (9000 and above), warnings and hints (3000 to 8999) and successes. Values are held
// type-erased, so the statement and order lists of the banking formats travel through here
// without this library knowing their types: the one who stores a value and the one who reads it
// agree on its type ("transactions", "balances" and the like). Filled and read on one thread.
class KvHBCIResultObject {
 public:
  KvHBCIResultObject() = default;

  // Stores a value; an empty value is not stored.
  void setObjectForKey(std::any value, const QString& key);
  // The value under `key`, or an empty value.
  std::any objectForKey(const QString& key) const;
  // The value under `key` when it holds a T.
  template <class T>
  std::optional<T> valueForKey(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const T* typed = std::any_cast<T>(&it->second)) return *typed;
    return std::nullopt;
  }
  void setResultValuesDict(std::map<QString, std::any> values) { values_ = std::move(values); }
  const std::map<QString, std::any>& resultValuesDict() const { return values_; }

  void setAccountBalance(std::shared_ptr<KvHBCIResult_AccountBalance> balance);
  std::shared_ptr<KvHBCIResult_AccountBalance> accountBalance() const;

  // Sorts bank messages (shared_ptr<KvHBCIResultBankMessage>) and messages to the customer
  // (shared_ptr<KvHBCISegmentHIKIM>) into their lists; anything else is ignored.
  void addHBCIMessagesFromArray(const std::optional<QList<std::any>>& messages);

  const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages_errors() const { return errors_; }
  const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages_warnings_hints() const {
    return warnings_;
  }
  const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages_success() const {
    return successes_;
  }
  const QList<std::shared_ptr<KvHBCISegmentHIKIM>>& kreditinstitutsmeldungen() const {
    return kreditinstitutsmeldungen_;
  }
  void setKreditinstitutsmeldungen(const QList<std::shared_ptr<KvHBCISegmentHIKIM>>& messages) {
    kreditinstitutsmeldungen_ = messages;
  }

  // "KvHBCIResultObject (<address>)" and the lists and values that are not empty.
  QString description() const;

 private:
  std::map<QString, std::any> values_;
  QList<std::shared_ptr<KvHBCIResultBankMessage>> errors_;
  QList<std::shared_ptr<KvHBCIResultBankMessage>> warnings_;
  QList<std::shared_ptr<KvHBCIResultBankMessage>> successes_;
  QList<std::shared_ptr<KvHBCISegmentHIKIM>> kreditinstitutsmeldungen_;
};
