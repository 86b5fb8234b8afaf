#pragma once

#include "KvView.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

#include "Decimal.h"

class KvCImportCSVDataInterpreter;
class KvCNumberFormatter;
class KvImportOFXEntriesTableModel;
class KvLabel;
class KvOFXStatementTransaction;
class QTableView;

// The entries of the OFX file's account selected in the accounts view: date (the day the user
// made a debit, when the file gives it, else the posting day), amount, title and beneficiary.
// An amount is what will be imported: the value the OFX reader found, rounded to cents as the
// import stores it and written in the chosen number format. The file's own amount text is only a
// check: read as a plain number in that format, a text that reads to another value puts a warning
// sign in the cell whose tooltip gives the text. Texts from the file are shown as plain, elided
// text. Rows are made only as they are drawn. Main thread only; the entries are shared with the
// importer, not copied.
class KvImportOFXAccountDataView : public KvView {
 public:
  enum Column { DateColumn, AmountColumn, TitleColumn, PayeeColumn };
  using Entries = QList<std::shared_ptr<KvOFXStatementTransaction>>;

  explicit KvImportOFXAccountDataView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportOFXAccountDataView() override;

  // Takes "AccountsEntriesArray" and "NumberFormat" when present and shows the rows again; an
  // empty dictionary changes nothing. The shown account stays.
  void updateGuiWithInformation(const QVariantMap& information);
  // Shows the entries of the file's account `index`; -1 (or any index without entries) shows
  // none.
  void currentAccountChanged(qint64 index);
  qint64 currentAccountIndex() const { return currentAccountIndex_; }
  qint64 numberFormatToUse() const { return numberFormatToUse_; }

  // The amount text after "<TRNAMT>" in an entry's file text: at most 64 characters up to the
  // next "<" or line end, trimmed; none without the tag or for an empty text.
  static std::optional<QString> amountStringFromOriginalDataString(const QString& text);
  // `text` read as a plain number (never arithmetic) in the current number format; none when
  // it is empty or no number.
  std::optional<kvp::Decimal> decimalNumberInCurrentFormatForString(const QString& text) const;
  // The amount as the import stores it (rounded to cents), written in the current number
  // format; empty without amount.
  QString amountTextForValue(const std::optional<kvp::Decimal>& amount) const;

  // What a row shows, for the table and for whoever checks it.
  int numberOfRows() const;
  QString displayTextAt(int row, int column) const;
  // The file's amount text when it reads to another value than the shown one, else none.
  std::optional<QString> amountWarningAt(int row) const;

  KvLabel* dataToImportLabel() const;
  QTableView* dataToImportTableView() const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  friend class KvImportOFXEntriesTableModel;
  void updateAmountColumnNumberFormatter();
  const KvOFXStatementTransaction* entryAt(int row) const;

  QPointer<KvLabel> dataToImportLabel_;
  QPointer<QTableView> dataToImportTableView_;
  KvImportOFXEntriesTableModel* model_ = nullptr;  // owned by the view (Qt parent)
  QList<Entries> allAccountsEntries_;
  qint64 currentAccountIndex_ = -1;
  qint64 numberFormatToUse_ = 0;
  std::unique_ptr<KvCNumberFormatter> amountFormatter_;
  std::unique_ptr<KvCImportCSVDataInterpreter> amountReader_;
};
