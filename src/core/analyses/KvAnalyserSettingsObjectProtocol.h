#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

class KvCDAccount;
class KvCDAnalyserObject;
class KvCDCategory;
class KvCDContact;

// The read side of analyser settings: which accounts, period, categories, contacts and tags an
// analysis covers, how transfers count and the currency of its results. An absent flag reads
// false, an absent number 0, an absent set empty. The reads are not const because the in-memory
// object stores a derived period on its first read.
class KvAnalyserSettingsObjectProtocol {
 public:
  virtual ~KvAnalyserSettingsObjectProtocol() = default;

  virtual QString name() = 0;
  virtual bool is_auto_active_accounts() = 0;
  virtual bool is_auto_inactive_accounts() = 0;
  virtual bool is_auto_old_accounts() = 0;
  virtual QList<KvCDAccount*> accounts() = 0;
  virtual QDateTime start_date() = 0;
  virtual QDateTime end_date() = 0;
  virtual bool use_categories() = 0;
  virtual QList<KvCDCategory*> categories() = 0;
  virtual bool is_using_no_category_objects() = 0;
  virtual bool is_all_categories() = 0;
  virtual bool is_merge_subcategories() = 0;
  virtual bool use_contacts() = 0;
  virtual QList<KvCDContact*> contacts() = 0;
  virtual bool is_using_no_contact_objects() = 0;
  virtual bool is_all_contacts() = 0;
  virtual bool use_tags() = 0;
  virtual QString tags() = 0;
  virtual QString tags_negative() = 0;
  virtual bool use_AND_tags() = 0;
  virtual QString currency() = 0;
  // 0 every entry, 1 no transfers, 2 no transfers between analysed accounts; others read as 0.
  virtual qint64 transfer_entry_option() = 0;
  virtual bool merge_values() = 0;

  // The stored budget, chart or report behind the settings; null for in-memory settings.
  virtual KvCDAnalyserObject* analyserObject() { return nullptr; }
};
