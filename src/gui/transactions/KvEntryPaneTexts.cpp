/*
 * Looks up the inspector's texts by key, each method in its own string table, and fills
 * placeholders in the formats found there.
 */
#include "KvEntryPaneTexts.h"

#include <QtCore/QRegularExpression>

#include "Localization.h"

QString KvEntryPaneTexts::core(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvCoreLocalizable"));
}

QString KvEntryPaneTexts::accessibility(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvAccessibilityLocalizable"));
}

QString KvEntryPaneTexts::tooltip(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvTooltipsLocalizable"));
}

// Copies the text between placeholders unchanged and replaces each match by the next argument.
// Only `format` is searched, so a "%@" inside an argument stays literal: "%@ of %d" with "2" and
// "5" gives "2 of 5".
QString KvEntryPaneTexts::format(const QString& format, const QStringList& arguments) {
  // A position such as "1$" is matched as part of the placeholder but does not affect the order.
  static const QRegularExpression placeholder(QStringLiteral("%(?:\\d+\\$)?(?:@|l{0,2}[dui])"));
  QString result;
  qsizetype last = 0;
  qsizetype next = 0;
  auto it = placeholder.globalMatch(format);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    result += format.mid(last, match.capturedStart() - last);
    result += next < arguments.size() ? arguments.at(next) : match.captured();
    ++next;
    last = match.capturedEnd();
  }
  result += format.mid(last);
  return result;
}
