/*
 * Reads fixture files into rows of fields and decodes their hex text; a file that cannot be opened
 * gives no rows instead of an error, so a caller must check that rows arrived.
 */
#include "FixtureLines.h"

#include <QtCore/QFile>

#include "TestEnvironment.h"

namespace kvtest {

std::vector<QStringList> fixtureRows(const QString& fileName, QChar separator) {
  std::vector<QStringList> rows;
  QFile file(fixturePath(fileName));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return rows;
  }
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine());
    line.chop(line.endsWith(QLatin1Char('\n')) ? 1 : 0);
    if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty()) {
      continue;
    }
    // Neighbouring separators give empty fields, as split keeps them by default.
    rows.push_back(line.split(separator));
  }
  return rows;
}

QByteArray fixtureBytes(const QString& hex) {
  if (hex == QLatin1String("-")) {
    return QByteArray("");
  }
  return QByteArray::fromHex(hex.toLatin1());
}

}  // namespace kvtest
