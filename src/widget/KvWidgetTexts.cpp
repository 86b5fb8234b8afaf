/*
 * Looks up the widget's texts by Latin-1 key in one table.
 */
#include "KvWidgetTexts.h"

#include "Localization.h"

QString KvWidgetTexts::text(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key), kTable, QString());
}
