#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <random>
#include <vector>

namespace kvbench {

// One row of the generated CSV files of the import benchmarks.
struct CSVRow {
  QDate date;
  qint64 cents;
  QString text;
};

// `count` rows (seeded): days of 2015 to 2023, amounts of ±10,000 euros, titles of a few words
// numbered by row, every fifth with quotes and a separator inside.
inline std::vector<CSVRow> makeCSVRows(int count) {
  std::mt19937 rng(52);
  std::vector<CSVRow> rows;
  rows.reserve(size_t(count));
  const QStringList words{"Miete", "Laden",        "Gehalt",      "Caf\u00e9",
                          "Strom", "Versicherung", "B\u00e4cker", "Tanken"};
  for (int i = 0; i < count; ++i) {
    CSVRow row;
    row.date = QDate(2015, 1, 1).addDays(int(rng() % 3000));
    row.cents = qint64(rng() % 2000000) - 1000000;
    row.text = words[int(rng() % words.size())] + QStringLiteral(" %1").arg(i);
    if (rng() % 5 == 0) row.text += QStringLiteral(" \"quoted\"; part");
    rows.push_back(row);
  }
  return rows;
}

// An amount as German banks write it: "-1.234,56".
inline QString germanAmount(qint64 cents) {
  const qint64 a = cents < 0 ? -cents : cents;
  QString whole = QString::number(a / 100);
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u'.');
  return (cents < 0 ? QStringLiteral("-") : QString()) + whole + u',' +
         QStringLiteral("%1").arg(a % 100, 2, 10, QChar(u'0'));
}

// The file of `rows`: "dd.MM.yyyy;amount;"title"" per line, UTF-8, no header.
inline QByteArray csvOfRows(const std::vector<CSVRow>& rows) {
  QString text;
  for (const CSVRow& row : rows) {
    QString quoted = row.text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    text += row.date.toString(QStringLiteral("dd.MM.yyyy")) + u';' + germanAmount(row.cents) +
            u';' + u'"' + quoted + u'"' + u'\n';
  }
  return text.toUtf8();
}

// Writes the file of `rows` as "rows.csv" into `folder`; its path.
inline QString writeCSVRowsFile(const QString& folder, const std::vector<CSVRow>& rows) {
  const QString path = QDir(folder).filePath(QStringLiteral("rows.csv"));
  QFile out(path);
  if (out.open(QIODevice::WriteOnly)) out.write(csvOfRows(rows));
  return path;
}

}  // namespace kvbench
