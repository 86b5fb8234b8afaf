#pragma once

#include "Decimal.h"
#include "KvCAmountCharacters.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>

class KvCDateFormatter;
class KvCImportCSVEntryObject;

// Gives the columns of a CSV file their meaning and reads values from the fields of a row:
// dates in the chosen date format, amounts in the chosen number format (debit and credit
// columns, sign words, currency signs), texts without line breaks; also the primitives of
// format detection. Column codes, date-format tags and number-format codes are stored values
// (account settings keep them), so they never change.
//
// Owned by one import controller; used on the main thread while the window is open and on
// the import thread afterwards, never both at once. Not thread-safe; not copyable.
class KvCImportCSVDataInterpreter {
 public:
  // The column codes.
  enum ColumnCode : int {
    Date = 0,
    AmountDebitCredit,
    AmountDebit,
    AmountCredit,
    AmountSign,
    Title,
    RemitteeAndPayer,
    Remittee,
    Payer,
    Category,
    CheckNumber,
    Comment1,
    Comment2,
    Comment3,
    Comment4,
    Comment5,
    Comment6,
    Comment7,
    Comment8,
    Tags,
    TransactionType,
    ValutaDate,
    RemitteePayerIBAN_KTO,
    RemitteePayerBIC_BLZ
  };
  static constexpr int kColumnCodeCount = 24;

  // Every index -1, the pattern "M/d/y", the separators "." and ",". Call on the main thread
  // (the formatters are made from the shared program settings).
  KvCImportCSVDataInterpreter();
  ~KvCImportCSVDataInterpreter();
  KvCImportCSVDataInterpreter(const KvCImportCSVDataInterpreter&) = delete;
  KvCImportCSVDataInterpreter& operator=(const KvCImportCSVDataInterpreter&) = delete;

  // The pattern of a date-format tag (0…6 and 11); an empty text for the tags of the user's own
  // pattern (7…10, 12) and unknown tags.
  static QString datePatternForTag(qint64 tag);
  // The decimal and group separators of a number-format code (others: "." and ",").
  static std::pair<QString, QString> separatorsForNumberFormat(qint64 code);

  // ---- Formats.
  void setNewDateFormat(const QString& pattern);
  QString getDateFormat() const;
  void setNewNumberFormat(qint64 code);
  void setNewNumberDecimalSeparator(const QString& separator);
  void setNewNumberGroupSeparator(const QString& separator);
  const QString& numberDecimalSeparator() const { return decimalSeparator_; }
  const QString& numberGroupSeparator() const { return groupSeparator_; }
  // The currency the amounts land in (the import's target account): their currency words are
  // read against it (KvCAmountCharacters). None by default: every word is taken as belonging.
  void setAmountCurrency(const KvCAmountCharacters::LandingCurrency& landing) {
    landing_ = landing;
  }
  const KvCAmountCharacters::LandingCurrency& amountCurrency() const { return landing_; }

  // ---- Column indexes: -1 = not assigned. A code outside 0…23 reads -1 and sets nothing.
  qint64 indexForColumnCode(int code) const;
  void setIndexForColumnCode(int code, qint64 index);
  void resetColumnIndexes();
#define KV_CSV_INDEX(Name, Code)                          \
  qint64 indexOf##Name() const { return indexes_[Code]; } \
  void setIndexOf##Name(qint64 index) { indexes_[Code] = index; }
  KV_CSV_INDEX(Date, Date)
  KV_CSV_INDEX(Amount_Debit_Credit, AmountDebitCredit)
  KV_CSV_INDEX(Amount_Debit, AmountDebit)
  KV_CSV_INDEX(Amount_Credit, AmountCredit)
  KV_CSV_INDEX(Amount_Sign, AmountSign)
  KV_CSV_INDEX(Title, Title)
  KV_CSV_INDEX(RemitteeAndPayer, RemitteeAndPayer)
  KV_CSV_INDEX(Remittee, Remittee)
  KV_CSV_INDEX(Payer, Payer)
  KV_CSV_INDEX(Category, Category)
  KV_CSV_INDEX(CheckNumber, CheckNumber)
  KV_CSV_INDEX(Comment1, Comment1)
  KV_CSV_INDEX(Comment2, Comment2)
  KV_CSV_INDEX(Comment3, Comment3)
  KV_CSV_INDEX(Comment4, Comment4)
  KV_CSV_INDEX(Comment5, Comment5)
  KV_CSV_INDEX(Comment6, Comment6)
  KV_CSV_INDEX(Comment7, Comment7)
  KV_CSV_INDEX(Comment8, Comment8)
  KV_CSV_INDEX(Tags, Tags)
  KV_CSV_INDEX(TransactionType, TransactionType)
  KV_CSV_INDEX(ValutaDate, ValutaDate)
  KV_CSV_INDEX(RemitteePayerIBAN_KTO, RemitteePayerIBAN_KTO)
  KV_CSV_INDEX(RemitteePayerBIC_BLZ, RemitteePayerBIC_BLZ)
#undef KV_CSV_INDEX

  // ---- Reading values.
  // Leading tabs and spaces dropped, the rest read with the current pattern; none when it is
  // no date.
  std::optional<QDateTime> dateFromString(const QString& text) const;
  // An amount text: one number in the current separators (group separators only where they
  // group: threes, or lakhs in a currency that groups so), one "+" or "-" before it, blanks,
  // and the landing currency's own code, signs and words around it (KvCAmountCharacters), a
  // debit mark "S" or credit mark "H" last; nothing else. A text without a digit ("", "n/a",
  // "-") is no number, nor is anything else (a word or sign of no or another currency, "Nr. 5",
  // operators, brackets, a second decimal separator, a word between digits, more than 38
  // digits, more decimals than the landing currency has): amounts are never evaluated as
  // arithmetic ("03-04-2014" is no number). A text ending in an "S" of its own is a debit. The
  // words of a hundredth part read the number in hundredths ("12 Rp" is 0.12, "12.50 Rp" none).
  std::optional<kvp::Decimal> decimalFromString(const QString& text) const;
  // 1 negative, 0 positive, -1 no sign.
  static int isNegativSign(const QString& text);
  // The signed amount of a row (zero when nothing reads: unreadableReasonForRow tells such a
  // row); never NaN.
  kvp::Decimal amountForCSVRowFromData(const QStringList& row) const;
  // Why an amount text that decimalFromString does not read is refused: it names another
  // currency than the one it lands in, it holds a word or sign of no currency, it has more
  // decimals than its currency, or it cannot be read.
  QString unreadableAmountReason(const QString& text) const;
  // Why a row cannot be imported, in the words of KvCImportUnreadRecords: its date is missing
  // or unreadable, an amount field holding more than blanks is no number ("n/a", "-", "abc"),
  // or no amount field holds one (all empty, or missing from a row cut short); none when the
  // row reads.
  std::optional<QString> unreadableReasonForRow(const QStringList& row) const;
  // Whether a row reads as a heading: it has a date or amount column, and none of them holds a
  // digit ("Datum;Betrag;Text"). Only the import sheet's proposal for the first row asks.
  bool readsAsHeading(const QStringList& row) const;
  // Line ends become spaces; a lone leading apostrophe (spreadsheet text marker) is dropped.
  static QString cleanNewLinesAndOtherThingsFromString(const QString& text);
  // Without the leading run of tabs and spaces.
  static QString killUselessChars(const QString& text);
  // Without blanks of any kind, currency signs, three-letter currency codes standing as words
  // of their own and currency words with their abbreviation point ("EUR -3,20" → "-3,20",
  // "Fr. 12" → "12"); a typographic minus or dash becomes "-", a typographic apostrophe "'".
  // The landing currency's symbol with its point ("Rs.") goes as such a word.
  static QString killUselessAndCurrencyChars(
      const QString& text, const KvCAmountCharacters::LandingCurrency& landing = {});
  // Without the leading run of "+".
  static QString killPlusInAmountString(const QString& text);
  // The temporary entry of a row; null without date or amount column, or without a date.
  std::unique_ptr<KvCImportCSVEntryObject>
  createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
      const QStringList& row, const QString& originalRow, bool capitalize, bool killSpaces) const;

  // ---- Format detection.
  // True and the tag of the first date format that reads `text`; false and -1 otherwise.
  // Leaves the formatter in "en_US" with its pattern unchanged.
  bool isStandardDateMatchingString(const QString& text, qint64* tag);
  bool isDateWithCurrentDateFormatInDateString(const QString& text) const;
  // dateFromString through the date formatter alone, without the plain reading of
  // well-formed numeric dates (to check that both agree).
  std::optional<QDateTime> dateFromStringByFormatterOnly(const QString& text) const {
    return readDateByFormatter(killUselessChars(text), *inputFormatter_);
  }
  // "," or "." from the amount columns of `rows`; none when no amount column is assigned.
  std::optional<QString> mostliklyDecimalSeperatorFromDataArray(
      const QList<QStringList>& rows) const;
  // ".", "'" or ","; none when no amount column is assigned.
  std::optional<QString> mostliklyDecimalGroupFromDataArrayPossibleDecimalSeperator(
      const QList<QStringList>& rows, const std::optional<QString>& decimalSeparator) const;
  // Whether some number format of the import reads `field`: a value that none reads ("1.2.3")
  // tells nothing of a file's format and has no vote in its detection.
  static bool readsInSomeNumberFormat(const QString& field,
                                      const KvCAmountCharacters::LandingCurrency& landing = {});
  // The number format (0, 1, 3, 4) that reads the most of `fields` as the import reads them,
  // landing in `landing`: a number with more decimals than its currency has is not read, so
  // "50.000" in rupiah votes against "." as the decimal point. Among formats that read as many,
  // `proposal` (the format kept from an earlier file) where it is one of them, else the one
  // whose separators the fields show (decimalSeparatorFromAmountFields). None when no field
  // reads in any format.
  static std::optional<qint64> numberFormatFromAmountFields(
      const QStringList& fields, const KvCAmountCharacters::LandingCurrency& landing,
      std::optional<qint64> proposal);
  // numberFormatFromAmountFields over the assigned amount columns of `rows`, else over the
  // column that reads most like amounts (mostAmountLikeColumn, passing over `dateColumn`).
  std::optional<qint64> numberFormatFromDataArray(const QList<QStringList>& rows, qint64 dateColumn,
                                                  std::optional<qint64> proposal) const;
  // Only fields that some format reads count (readsInSomeNumberFormat).
  // "," when more fields show a comma as their decimal separator than a point, else ".".
  // Only the digits and the separators between them count, whatever stands around them: the
  // later of a point and a comma, a separator without three digits after it, or the other one
  // of a repeated separator is a field's decimal separator ("1.234" tells nothing).
  static QString decimalSeparatorFromAmountFields(const QStringList& fields);
  // ".", "'" or ",": the most frequent one other than the decimal separator among the fields'
  // digits but the last two ("," when none is more frequent).
  static QString groupSeparatorFromAmountFieldsPossibleDecimalSeparator(
      const QStringList& fields, const std::optional<QString>& decimalSeparator);
  // The column of `rows` whose fields most often read as amounts with a decimal or group
  // separator ("-1.234,56", "12.5", "1'000"), passing over `except`; -1 when none does.
  static qint64 mostAmountLikeColumn(const QList<QStringList>& rows, qint64 except,
                                     const KvCAmountCharacters::LandingCurrency& landing = {});

 private:
  // The field of `code` in `row`, when the column is assigned and the row has it.
  const QString* fieldForCode(const QStringList& row, int code) const;
  QList<int> assignedAmountColumns() const;
  // The fields of the assigned amount columns, row by row.
  QStringList amountFields(const QList<QStringList>& rows) const;
  std::optional<QDateTime> readDate(const QString& text, const KvCDateFormatter& formatter) const;
  std::optional<QDateTime> readDateByFormatter(const QString& text,
                                               const KvCDateFormatter& formatter) const;
  // The formatter of `pattern`, made once: a formatter builds its ICU reader anew after every
  // change of pattern, and the format detection tries several patterns on every field.
  KvCDateFormatter* formatterFor(const QString& pattern);

  std::array<qint64, kColumnCodeCount> indexes_;
  QDateTime noDate_;
  std::map<QString, std::unique_ptr<KvCDateFormatter>> formatters_;
  KvCDateFormatter* inputFormatter_ = nullptr;  // the current pattern's, in formatters_
  QString formatterLocale_;
  QString systemShortPattern_;
  QString decimalSeparator_ = QStringLiteral(".");
  QString groupSeparator_ = QStringLiteral(",");
  KvCAmountCharacters::LandingCurrency landing_;
};
