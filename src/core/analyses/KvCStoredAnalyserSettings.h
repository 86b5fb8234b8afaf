#pragma once

#include "KvAnalyserSettingsObjectProtocol.h"

// The settings of a stored budget, chart or report, read live from the entity (which lives in
// the context of the analyser's thread).
class KvCStoredAnalyserSettings : public KvAnalyserSettingsObjectProtocol {
 public:
  explicit KvCStoredAnalyserSettings(KvCDAnalyserObject* object) : m_object(object) {}

  QString name() override;
  bool is_auto_active_accounts() override;
  bool is_auto_inactive_accounts() override;
  bool is_auto_old_accounts() override;
  QList<KvCDAccount*> accounts() override;
  QDateTime start_date() override;
  QDateTime end_date() override;
  bool use_categories() override;
  QList<KvCDCategory*> categories() override;
  bool is_using_no_category_objects() override;
  bool is_all_categories() override;
  bool is_merge_subcategories() override;
  bool use_contacts() override;
  QList<KvCDContact*> contacts() override;
  bool is_using_no_contact_objects() override;
  bool is_all_contacts() override;
  bool use_tags() override;
  QString tags() override;
  QString tags_negative() override;
  bool use_AND_tags() override;
  QString currency() override;
  qint64 transfer_entry_option() override;
  bool merge_values() override;
  KvCDAnalyserObject* analyserObject() override { return m_object; }

 private:
  KvCDAnalyserObject* m_object;  // not owned: lives with its context
};
