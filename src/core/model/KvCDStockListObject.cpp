/*
 * Keeps the cached colour in step with the stored data and supplies a display name for unnamed
 * elements.
 */
#include "KvCDStockListObject.h"

#include "Localization.h"

void KvCDStockListObject::setColor(const QByteArray& data) {
  m_color.clear();
  KvCDStockListObjectBase::setColor(data);
}

QString KvCDStockListObject::name_for_gui() const {
  const QString text = name();
  return text.isEmpty() ? kvp::tr("_STOCKS_UNNAMED_STOCK") : text;
}
