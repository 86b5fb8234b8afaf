#pragma once

// Small value makers that many tests share. Defined once here rather than in each test file:
// test files are compiled in batches, and two files defining the same helper can't share one.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <string>

namespace kvtest {

// A moment in UTC.
inline QDateTime gmt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

inline QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// For gtest messages.
inline std::string str(const QString& text) { return text.toStdString(); }

}  // namespace kvtest
