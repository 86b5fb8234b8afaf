/*
 * Lets GoogleTest, which finds PrintTo by argument type, show Qt strings as text.
 */
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& value, std::ostream* os) {
  *os << '"' << value.toStdString() << '"';
}

// A list of a and b prints as [a, b].
inline void PrintTo(const QStringList& value, std::ostream* os) {
  *os << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}
