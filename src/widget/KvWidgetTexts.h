#pragma once

#include <QtCore/QString>

// The widget program's texts: keys of the string table "KvWidgetLocalizable".
namespace KvWidgetTexts {

inline const QString kTable = QStringLiteral("KvWidgetLocalizable");

// The English text of `key` in the widget's table.
QString text(const char* key);

}  // namespace KvWidgetTexts
