#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

namespace kvtest {

// The lines of a fixture file in this folder without comments ("#…") and blank lines, each
// split at blanks (or at `separator`).
std::vector<QStringList> fixtureRows(const QString& fileName, QChar separator = QLatin1Char(' '));

// Hex text of a fixture ("-" for an empty buffer).
QByteArray fixtureBytes(const QString& hex);

}  // namespace kvtest
