/*
 * Hands every question about the settings straight on to the getter of the same name on the entity
 * and keeps no copy of the answer. A change of the entity between two calls therefore shows in the
 * second one, and a caller that needs one consistent set of values must read them without such a
 * change in between. The entity pointer is used without a test, so it must not be null and must
 * still be alive at each call.
 */
#include "KvCStoredAnalyserSettings.h"

#include "KvCDAnalyserObject.h"

QString KvCStoredAnalyserSettings::name() { return m_object->name(); }
bool KvCStoredAnalyserSettings::is_auto_active_accounts() {
  return m_object->is_auto_active_accounts();
}
bool KvCStoredAnalyserSettings::is_auto_inactive_accounts() {
  return m_object->is_auto_inactive_accounts();
}
bool KvCStoredAnalyserSettings::is_auto_old_accounts() { return m_object->is_auto_old_accounts(); }
QList<KvCDAccount*> KvCStoredAnalyserSettings::accounts() { return m_object->accounts(); }
// Both dates go out as the entity holds them; unlike the temporary settings, nothing is derived
// here when one is unset.
QDateTime KvCStoredAnalyserSettings::start_date() { return m_object->start_date(); }
QDateTime KvCStoredAnalyserSettings::end_date() { return m_object->end_date(); }
bool KvCStoredAnalyserSettings::use_categories() { return m_object->use_categories(); }
QList<KvCDCategory*> KvCStoredAnalyserSettings::categories() { return m_object->categories(); }
bool KvCStoredAnalyserSettings::is_using_no_category_objects() {
  return m_object->is_using_no_category_objects();
}
bool KvCStoredAnalyserSettings::is_all_categories() { return m_object->is_all_categories(); }
bool KvCStoredAnalyserSettings::is_merge_subcategories() {
  return m_object->is_merge_subcategories();
}
bool KvCStoredAnalyserSettings::use_contacts() { return m_object->use_contacts(); }
QList<KvCDContact*> KvCStoredAnalyserSettings::contacts() { return m_object->contacts(); }
bool KvCStoredAnalyserSettings::is_using_no_contact_objects() {
  return m_object->is_using_no_contact_objects();
}
bool KvCStoredAnalyserSettings::is_all_contacts() { return m_object->is_all_contacts(); }
bool KvCStoredAnalyserSettings::use_tags() { return m_object->use_tags(); }
QString KvCStoredAnalyserSettings::tags() { return m_object->tags(); }
QString KvCStoredAnalyserSettings::tags_negative() { return m_object->tags_negative(); }
bool KvCStoredAnalyserSettings::use_AND_tags() { return m_object->use_AND_tags(); }
QString KvCStoredAnalyserSettings::currency() { return m_object->currency(); }
qint64 KvCStoredAnalyserSettings::transfer_entry_option() {
  return m_object->transfer_entry_option();
}
bool KvCStoredAnalyserSettings::merge_values() { return m_object->merge_values(); }
