#pragma once

// The outside oracle of the GUI tests: the ledger program (Debian package "ledger") summing a
// journal of postings. Each posting goes against "Equity:Other"; the balances of the accounts
// matching a pattern come back by account name. Header only.

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <map>

#include "Decimal.h"

namespace ledgerjournal {

struct Posting {
  QDate date;
  QString account;  // "Assets:A3", "Cat:Food", …
  kvp::Decimal amount;
  // The transaction's mark: '*' cleared, '!' pending, none unmarked (what --cleared and
  // --pending select).
  QChar state;
};

// The journal text of the postings, one transaction each.
inline QString journalText(const QList<Posting>& postings) {
  QString journal;
  QTextStream out(&journal);
  for (const Posting& posting : postings)
    out << posting.date.toString(QStringLiteral("yyyy/MM/dd"))
        << (posting.state.isNull() ? QString() : QStringLiteral(" ") + posting.state)
        << " entry\n    " << posting.account << "  " << posting.amount.toString()
        << "\n    Equity:Other\n\n";
  out.flush();
  return journal;
}

// The balance of every account matching `pattern` (a ledger account regex), each account on its
// own (flat), empty ones included; `extraArguments` go to ledger before the pattern (for example
// "-b", "2026/02/01", "-e", "2026/04/01" for a period, the end excluded). Empty when ledger fails.
inline std::map<QString, kvp::Decimal> balances(const QList<Posting>& postings,
                                                const QString& pattern,
                                                const QStringList& extraArguments = {}) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("fixture.journal"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(journalText(postings).toUtf8());
  file.close();
  QProcess ledger;
  ledger.start(
      QStringLiteral("/usr/bin/ledger"),
      QStringList{QStringLiteral("-f"), path} + extraArguments +
          QStringList{QStringLiteral("balance"), pattern, QStringLiteral("--flat"),
                      QStringLiteral("--no-total"), QStringLiteral("--empty"),
                      QStringLiteral("--format"), QStringLiteral("%(account) %(display_total)\n")});
  if (!ledger.waitForFinished(60000) || ledger.exitCode() != 0) return {};
  std::map<QString, kvp::Decimal> result;
  for (const QString& line : QString::fromUtf8(ledger.readAllStandardOutput())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2) continue;
    result[parts[0]] = kvp::Decimal::fromString(parts[1]);
  }
  return result;
}

}  // namespace ledgerjournal
