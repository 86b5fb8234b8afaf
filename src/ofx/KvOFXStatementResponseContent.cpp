/*
 * Turns one statement dictionary into typed values and two transaction lists, the statement's own
 * and those fit for import. read() first counts the STMTTRN aggregates at every depth, then walks
 * the dictionary and numbers those it meets in the first BANKTRANLIST. The difference between the
 * two counts shows whether transactions stand elsewhere, and if so the import list is emptied. The
 * cut-short mark must be known before the first transaction is added, because it decides what
 * enters the import list.
 */
#include "KvOFXStatementResponseContent.h"

#include "KvOFXHelper.h"
#include "KvOFXParser.h"
#include "KvOFXStatementTransaction.h"

#include <QtCore/QVariantList>

qsizetype KvOFXStatementResponseContent::transactionsWithin(const QVariant& value,
                                                            const QStringList& skipped) {
  qsizetype count = 0;
  if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& item : value.toList()) count += transactionsWithin(item, skipped);
  } else if (value.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      if (skipped.contains(it.key())) continue;
      if (it.key() == u"STMTTRN") {
        // Counts dictionaries only, the same test read() applies before adding, so that the two
        // counts can be subtracted. A STMTTRN list of two dictionaries and a string counts 2.
        if (it->typeId() == QMetaType::QVariantMap) ++count;
        if (it->typeId() == QMetaType::QVariantList)
          for (const QVariant& item : it->toList())
            if (item.typeId() == QMetaType::QVariantMap) ++count;
      }
      // Also descends into the STMTTRN just counted. Its list items are not counted twice, because
      // counting happens at the key and not at the dictionary.
      count += transactionsWithin(it.value(), skipped);
    }
  }
  return count;
}

void KvOFXStatementResponseContent::read(const QVariantMap& dict) {
  const KvOFXHelper& helper = KvOFXHelper::instance();
  statementTransactions = Transactions();
  importableTransactions = Transactions();
  unfinishedTransactionCount = 0;
  incompleteTransactionCount = 0;
  unfinishedTransactionNumbers.clear();
  incompleteTransactionNumbers.clear();
  // Looks only at the mark on the statement's own level; add() checks the one on each transaction.
  cutShort = dict.contains(KvOFXParser::unfinishedAggregateKey);
  allTransactionCount = transactionsWithin(dict);
  misplacedTransactionCount = 0;
  qsizetype number = 0;
  // A transaction the data ends inside may hold only part of its amount or none of its ID: it
  // is no transaction of the statement. One without its ID, amount or posting date stays in the
  // statement but is no booking a file import can make or recognise again.
  auto add = [this, &number](const QVariantMap& map) {
    // Goes up for unfinished and incomplete transactions too, so the numbers are positions and the
    // subtraction at the end holds. If the second of three lacks its FITID,
    // incompleteTransactionNumbers becomes [2].
    ++number;
    if (map.contains(KvOFXParser::unfinishedAggregateKey)) {
      ++unfinishedTransactionCount;
      unfinishedTransactionNumbers.append(number);
      return;
    }
    auto transaction = std::make_shared<KvOFXStatementTransaction>(map);
    // An amount can be present and still be NaN, which counts as missing here.
    if (transaction->fiTransactionID().isEmpty() || !transaction->amount() ||
        transaction->amount()->isNaN() || !transaction->datePosted().isValid()) {
      ++incompleteTransactionCount;
      incompleteTransactionNumbers.append(number);
    } else if (!cutShort) {
      // In a cut-short statement a complete transaction skips this list and raises neither
      // counter; it appears only among the statement transactions.
      importableTransactions->append(transaction);
    }
    // Moving the pointer has to come last, since the steps above still read and copy it.
    statementTransactions->append(std::move(transaction));
  };
  // Amount and date are read independently, so a balance without a DTASOF still yields its amount.
  auto balance = [&](const QVariant& value, std::optional<kvp::Decimal>& amount, QDateTime& date) {
    if (value.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap map = value.toMap();
    const QVariant balamt = map.value(QStringLiteral("BALAMT"));
    if (balamt.typeId() == QMetaType::QString)
      amount = helper.decimalNumberFromOFXAmountString(balamt.toString());
    const QVariant asof = map.value(QStringLiteral("DTASOF"));
    if (asof.typeId() == QMetaType::QString) date = helper.dateFromOFXDateString(asof.toString());
  };
  // QVariantMap iterates in key order, not document order, so no branch may rely on another having
  // run. The order of the transactions comes from the STMTTRN list itself.
  for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
    const QString& key = it.key();
    const QVariant& value = it.value();
    if (key == u"CURDEF") {
      if (value.typeId() == QMetaType::QString) defaultCurrency = value.toString();
    } else if (key == u"BANKTRANLIST") {
      // A second list is no part of the statement's period: the first is read.
      QVariantMap list;
      if (value.typeId() == QMetaType::QVariantMap) {
        list = value.toMap();
      } else if (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty()) {
        // If the first entry is a string, toMap() gives an empty map and the loop below reads
        // nothing.
        list = value.toList().first().toMap();
      }
      for (auto entry = list.cbegin(); entry != list.cend(); ++entry) {
        const QVariant& v = entry.value();
        if (entry.key() == u"DTSTART" && v.typeId() == QMetaType::QString) {
          transactionStartDateTime = helper.dateFromOFXDateString(v.toString());
        } else if (entry.key() == u"DTEND" && v.typeId() == QMetaType::QString) {
          transactionEndDateTime = helper.dateFromOFXDateString(v.toString());
        } else if (entry.key() == u"STMTTRN") {
          if (v.typeId() == QMetaType::QVariantMap) {
            add(v.toMap());
          } else if (v.typeId() == QMetaType::QVariantList) {
            const QVariantList items = v.toList();
            statementTransactions->reserve(statementTransactions->size() + items.size());
            for (const QVariant& item : items)
              if (item.typeId() == QMetaType::QVariantMap) add(item.toMap());
          }
        }
      }
    } else if (key == u"LEDGERBAL") {
      balance(value, ledgerBalanceAmount, ledgerBalanceDateTime);
    } else if (key == u"AVAILBAL") {
      balance(value, availableBalanceAmount, availableBalanceDateTime);
    }
  }
  // A transaction elsewhere may belong to the statement or not, and its list may be one page of
  // several: reading the rest as the whole statement would lose it without a word.
  misplacedTransactionCount = allTransactionCount - number;
  // With 5 aggregates in all and 3 numbered, the count is 2 and nothing is importable, while
  // statementTransactions keeps what it has.
  if (misplacedTransactionCount > 0) importableTransactions->clear();
}

QString KvOFXStatementResponseContent::description(const QString& title) const {
  // An absent balance is written as "(null)", which keeps it apart from a balance of zero.
  auto amount = [](const std::optional<kvp::Decimal>& value) {
    return value ? value->toString() : QStringLiteral("(null)");
  };
  return title + QStringLiteral(": [\nLedgerBalance: ") + amount(ledgerBalanceAmount) +
         QStringLiteral("\nAvailableBalance: ") + amount(availableBalanceAmount) +
         QStringLiteral("\nTransactions: ") +
         QString::number(statementTransactions ? statementTransactions->size() : 0) +
         QStringLiteral("\n]");
}
