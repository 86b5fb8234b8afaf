/*
 * Keeps the answers to an analyser's questions in plain members, each with a setter, so a caller
 * can fill in an analysis without an entity behind it. Most flags are optionals: a getter turns
 * none into false, or into 0 for the transfer option, so setting none is not the same as going
 * back to the value of a fresh object. The two dates are the exception among the getters, since
 * reading one can also write it.
 */
#pragma once

#include "KvAnalyserSettingsObjectProtocol.h"

#include <optional>

// Settings of an analysis that is never stored (the overview charts). A fresh object analyses
// all active accounts, counts every category, contact and tag, leaves out transfers between the
// analysed accounts and answers in US dollars. An unset date is derived on its first read (seven
// days before the other date, or before / up to today) and stored from then on. Setters store
// what they get, also nothing, and tell nobody.
class KvCTemporaryAnalyserSettingsObject : public KvAnalyserSettingsObjectProtocol {
 public:
  QString name() override { return m_name; }
  void setName(const QString& value) { m_name = value; }
  bool is_auto_active_accounts() override { return m_autoActive.value_or(false); }
  void setIs_auto_active_accounts(std::optional<bool> value) { m_autoActive = value; }
  bool is_auto_inactive_accounts() override { return m_autoInactive.value_or(false); }
  void setIs_auto_inactive_accounts(std::optional<bool> value) { m_autoInactive = value; }
  bool is_auto_old_accounts() override { return m_autoOld.value_or(false); }
  void setIs_auto_old_accounts(std::optional<bool> value) { m_autoOld = value; }
  QList<KvCDAccount*> accounts() override { return m_accounts; }
  void setAccounts(const QList<KvCDAccount*>& value) { m_accounts = value; }
  QDateTime start_date() override;
  // A derived date does not follow the other one later. With the end on 20 March a first read puts
  // the start on 13 March; moving the end to 30 March leaves it there until an invalid date is set
  // here, which makes the next read derive it again.
  void setStart_date(const QDateTime& value) { m_start = value; }
  QDateTime end_date() override;
  void setEnd_date(const QDateTime& value) { m_end = value; }
  bool use_categories() override { return m_useCategories.value_or(false); }
  void setUse_categories(std::optional<bool> value) { m_useCategories = value; }
  QList<KvCDCategory*> categories() override { return m_categories; }
  void setCategories(const QList<KvCDCategory*>& value) { m_categories = value; }
  bool is_using_no_category_objects() override { return m_noCategory.value_or(false); }
  void setIs_using_no_category_objects(std::optional<bool> value) { m_noCategory = value; }
  bool is_all_categories() override { return m_allCategories.value_or(false); }
  void setIs_all_categories(std::optional<bool> value) { m_allCategories = value; }
  bool is_merge_subcategories() override { return m_mergeSubcategories.value_or(false); }
  void setIs_merge_subcategories(std::optional<bool> value) { m_mergeSubcategories = value; }
  bool use_contacts() override { return m_useContacts.value_or(false); }
  void setUse_contacts(std::optional<bool> value) { m_useContacts = value; }
  QList<KvCDContact*> contacts() override { return m_contacts; }
  void setContacts(const QList<KvCDContact*>& value) { m_contacts = value; }
  bool is_using_no_contact_objects() override { return m_noContact.value_or(false); }
  void setIs_using_no_contact_objects(std::optional<bool> value) { m_noContact = value; }
  bool is_all_contacts() override { return m_allContacts.value_or(false); }
  void setIs_all_contacts(std::optional<bool> value) { m_allContacts = value; }
  bool use_tags() override { return m_useTags.value_or(false); }
  void setUse_tags(std::optional<bool> value) { m_useTags = value; }
  QString tags() override { return m_tags; }
  void setTags(const QString& value) { m_tags = value; }
  QString tags_negative() override { return m_tagsNegative; }
  void setTags_negative(const QString& value) { m_tagsNegative = value; }
  bool use_AND_tags() override { return m_andTags.value_or(false); }
  void setUse_AND_tags(std::optional<bool> value) { m_andTags = value; }
  QString currency() override { return m_currency; }
  void setCurrency(const QString& value) { m_currency = value; }
  qint64 transfer_entry_option() override { return m_transferOption.value_or(0); }
  void setTransfer_entry_option(std::optional<qint64> value) { m_transferOption = value; }
  bool merge_values() override { return m_mergeValues; }
  void setMerge_values(bool value) { m_mergeValues = value; }

 private:
  QString m_name;
  // True only in a fresh object: after none is set, the getter answers false and the active
  // accounts are no longer taken in by themselves.
  std::optional<bool> m_autoActive = true;
  std::optional<bool> m_autoInactive = false;
  std::optional<bool> m_autoOld = false;
  // The lists hold bare pointers and own nothing, so the entities must outlive these settings or
  // be taken out before they go.
  QList<KvCDAccount*> m_accounts;
  QDateTime m_start;
  QDateTime m_end;
  std::optional<bool> m_useCategories = false;
  QList<KvCDCategory*> m_categories;
  // Turning m_useCategories on leaves this flag and the next two as they are. Unset they read as
  // false, so a caller that wants one of them must set it as well.
  std::optional<bool> m_noCategory;
  std::optional<bool> m_allCategories;
  std::optional<bool> m_mergeSubcategories;
  std::optional<bool> m_useContacts = false;
  QList<KvCDContact*> m_contacts;
  std::optional<bool> m_noContact;
  std::optional<bool> m_allContacts;
  std::optional<bool> m_useTags = false;
  QString m_tags;
  QString m_tagsNegative;
  std::optional<bool> m_andTags;
  QString m_currency = QStringLiteral("USD");
  // None reads as 0, not as this 2, so clearing the option selects a different one from that of a
  // fresh object.
  std::optional<qint64> m_transferOption = 2;
  bool m_mergeValues = false;
};
