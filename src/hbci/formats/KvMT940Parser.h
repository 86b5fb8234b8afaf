#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

class KvMT940Balance;
class KvMT940Transaction;

// Reads the MT940 statement data of a FinTS statement answer (German dialect: structured :86:
// field with '?'-numbered sub-fields and SEPA purpose keywords) into statement lines and day
// balances. Works on bytes: tags are found after a line break (CR LF or "@@"), each field runs
// up to the line break before the next tag, and no reader looks past the end of its field.
// Texts are decoded as ISO Latin-1; dates stay the statement's texts; amounts are exact.
//
// A parser is made for one answer and used once; not thread-safe.
class KvMT940Parser {
 public:
  using TransactionList = QList<std::shared_ptr<KvMT940Transaction>>;
  using BalanceList = QList<std::shared_ptr<KvMT940Balance>>;

  // One tagged field of the data last parsed: the text between the colons ("61", "NS", "28C")
  // or "-" for a statement end line, and the field's byte range in `parsedData()`.
  struct FieldRange {
    QByteArray tag;
    qsizetype start = 0;
    qsizetype length = 0;
  };

  // YES while the data being parsed uses "@@" instead of CR LF as line separator.
  bool usesAtAtFormat() const { return usesAtAtFormat_; }

  // With YES the next parses keep every non-empty tagged field, read or not, and every
  // statement end line in data order (`fieldList`), over the data as parsed (`parsedData`: "@@"
  // already turned into CR LF). The k-th "61" field is the k-th statement line returned. Both
  // are empty after a parse that threw or while keeping is off.
  void setKeepsFieldList(bool keep) { keepsFieldList_ = keep; }
  const QList<FieldRange>& fieldList() const { return fieldList_; }
  const QByteArray& parsedData() const { return parsedData_; }

  // The statement lines of `data`, in data order. Empty data gives none and leaves `balances`
  // untouched. Otherwise `balances` (when given) receives the balance lines, or none when the
  // data held no usable one. Data that begins with ':' is read as if a line break preceded it.
  // Throws ParseMT940Exception (nothing is returned, `balances` untouched) when the data is
  // malformed, including data that begins with neither a line break nor ':'.
  std::optional<TransactionList> parseMT940DataParse86FieldStructuredBalancesArray(
      const QByteArray& data, bool parse86Structured,
      std::optional<BalanceList>* balances = nullptr);

  // Numbers the transactions within each booking day (`indexPositionAtDay`) and, when
  // `balances` is given and a day was counted, sets each balance's count of its day and appends
  // a "COUNT" balance for every counted day no balance carries. NO when `transactions` is null.
  static bool analyseAndSetCountOfTransactionsForBalances(const TransactionList* transactions,
                                                          BalanceList* balances);

  // The length of the field that begins at `start`: up to the line break before the next tag
  // or the statement end line, else up to the first LF, CR, '-', ':' or '@' near the end.
  static qsizetype computeFieldLengthWithDataStartPosition(QByteArrayView data, qsizetype start);

  // Removes one trailing CR LF.
  static QString cleanString(const QString& text);
  // Removes every CR and LF; null stays null.
  static QString killNewLines(const QString& text);
  static bool characterIsDigit(char c) { return c >= '0' && c <= '9'; }
  // Drops a leading four-letter ISO 20022 purpose code.
  static QString filterPURPString(const QString& text);
  // The purpose lines of a statement line ("20" to "29", then "60" to "63", in this order) split
  // at the SEPA keywords ("SVWZ+", "EREF+", "KREF+", "MREF+", "CRED+", "DEBT+", "ABWA+", "ABWE+",
  // "PURP+", "COAM+", "OAMT+", "IBAN+", "BIC+"): when the lines joined without separator are at
  // least four characters long and hold one in upper case, the pieces between the keywords,
  // trimmed, in the order of the text, the keywords left out; a text that begins with a keyword
  // gives an empty first piece. None when the lines hold no keyword. Statements fetched online
  // and MT940 files read their purposes with it.
  static std::optional<QStringList> sepaPurposePieces(const QStringList& lines);

  // Raises ParseMT940Exception with `message` as reason.
  [[noreturn]] static void throwParseMT940Exception(const QString& message);

 private:
  bool usesAtAtFormat_ = false;
  bool keepsFieldList_ = false;
  QList<FieldRange> fieldList_;
  QByteArray parsedData_;
};
