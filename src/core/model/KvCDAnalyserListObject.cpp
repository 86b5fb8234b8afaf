/*
 * Stores an element's colour, supplies its fallback title and walks up the chain of parent
 * folders.
 */
#include "KvCDAnalyserListObject.h"

#include "KvCDAnalyserList.h"

#include "Localization.h"

#include <QtCore/QSet>

void KvCDAnalyserListObject::setColor(const QByteArray& data) {
  // The cached colour belongs to the old bytes, so `colorObject` must derive it anew.
  m_color.clear();
  KvCDAnalyserListObjectBase::setColor(data);
}

QString KvCDAnalyserListObject::name_for_gui() const {
  const QString text = name();
  return text.isEmpty() ? kvp::tr("_NO_TITLE") : text;
}

bool KvCDAnalyserListObject::isIncludedInAnalyserList(const KvCDAnalyserList* folder) const {
  // An object does not count as lying in itself, even in a cycle.
  if (!folder || folder == this) return false;
  // Folders that contain each other (damaged data) end the walk where it repeats.
  QSet<const KvCDAnalyserListObject*> seen{this};
  for (const KvCDAnalyserList* parent = list(); parent && !seen.contains(parent);
       parent = parent->list()) {
    if (parent == folder) return true;
    seen.insert(parent);
  }
  return false;
}
