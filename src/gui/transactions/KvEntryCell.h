#pragma once

#include <QtCore/QList>

#include <optional>

#include <QtGui/QImage>

#include "KvAmountDrawingObject.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvColor.h"
#include "KvDrawnLabel.h"
#include "KvRowAccessibleParts.h"
#include "KvRowIcon.h"
#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

class KvSplitEntryButton;
class KvTransactionListGuiCtrl;

// The card row of one transaction: mark, category symbol or partner image, a stamp line (date,
// kind, import sources), main and second text, the amount with split button, recurring and
// attachment stamps below it, and the reconcile corner. The row draws its texts, stamps, images
// and amount itself in one paint (a scrolled list re-binds rows far more often than it shows
// anything new), and offers them to assistive technologies as its accessible children; only the
// split button is a widget of its own. Every optional element is made when the entry needs it
// and dropped when it no longer does. While it has a manager the row is
// registered with it and refreshes itself on the manager's callbacks; a row the table takes
// back (moved out of its row view) drops its entry and registration, so a reused row never shows
// or hears its previous entry. Main thread only; entry, manager and list controller are not
// owned.
class KvEntryCell : public KvView,
                    public KvCTransactionsGuiProtocol,
                    public KvTransactionListCellProtocol,
                    public KvRowAccessibleParts {
 public:
  explicit KvEntryCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvEntryCell() override;

  KvCDEntry* entry() const { return entry_; }
  void setEntry(KvCDEntry* entry);
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  void setTransactionsManager(KvCTransactionsManager* manager);
  KvTransactionListGuiCtrl* transactionGuiCtrl() const { return listCtrl_; }
  void setTransactionGuiCtrl(KvTransactionListGuiCtrl* ctrl) { listCtrl_ = ctrl; }
  bool showDateField() const { return dateTextField_.has_value(); }
  void setShowDateField(bool show);
  bool showSeperatorAbove() const { return showSeperatorAbove_; }
  void setShowSeperatorAbove(bool show);
  bool useSplitsButton() const { return useSplitsButton_; }
  void setUseSplitsButton(bool use);
  bool drawInspectorBorder() const { return drawInspectorBorder_; }
  void setDrawInspectorBorder(bool on) override;
  const std::optional<KvColor>& colorForBackground() const { return colorForBackground_; }
  void setColorForBackground(const std::optional<KvColor>& color);
  int imageMode() const { return imageMode_; }
  void setImageMode(int mode);

  void updateDataFromEntry();
  void updateSplitButton();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void updateSelectionStyleToIsSelected(bool selected);
  void setBackgroundStyle(int style) override;
  int backgroundStyle() const override { return backgroundStyle_; }
  void showOrHideSplits();
  // Drops entry and registration (the table took the row back).
  void removeFromSuperview();
  QImage dragImageForCell();
  void drawRect(QPainter& painter, const QRectF& dirty) override;

  // ---- KvCTransactionsGuiProtocol ----
  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override { updateDataFromEntry(); }
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;
  void splitAdded(KvCDSplitEntry* split) override;
  void splitsAdded(const QList<KvCDSplitEntry*>& splits) override;
  void splitsDeletedFromEntries(const QList<KvCDEntry*>& entries) override;

  void cellDisplaySettingsChanged();
  void reconcilingEnabledSettingsChanged();
  void colorThemeDidChange();

  // A framed text of the stamp line: the kind or an import source, at its place in the row,
  // in its colour (none: the stamp's default colour).
  struct Stamp {
    QString text;
    QRectF frame;
    std::optional<KvColor> color;
    const QString& kindString() const { return text; }
  };
  using Icon = KvRowIcon;

  // ---- What the row shows (each null while absent) ----
  const KvDrawnLabel* titleTextField() const { return &titleTextField_; }
  const KvDrawnLabel* subTextField() const { return subTextField_ ? &*subTextField_ : nullptr; }
  const KvDrawnLabel* dateTextField() const { return dateTextField_ ? &*dateTextField_ : nullptr; }
  const Stamp* kindField() const { return kindField_ ? &*kindField_ : nullptr; }
  const QList<Stamp>& importTagStampViews() const { return importStamps_; }
  const Icon* markNewImageView() const { return markNewImageView_ ? &*markNewImageView_ : nullptr; }
  // The SVG name and colour of the mark (empty while none).
  const QString& markSymbolName() const { return markName_; }
  const std::optional<KvColor>& markColor() const { return markColor_; }
  // The partner image of image mode 1.
  const Icon* transactionImageView() const {
    return transactionImageView_ ? &*transactionImageView_ : nullptr;
  }
  // Image mode 0 draws the category symbol of the entry at this place (empty in other modes).
  const QRectF& categorySymbolFrame() const { return categorySymbolFrame_; }
  const KvAmountDrawingObject& amountDrawing() const { return amount_; }
  const QRectF& amountFrame() const { return amountFrame_; }
  const QString& amountCurrencyCode() const { return currencyCode_; }
  // What assistive technologies read for the amount: "Amount" and the amount spoken in the
  // account's currency, built when asked.
  QString amountAccessibilityString() const;
  KvSplitEntryButton* showSplitsButton() const { return showSplitsButton_; }
  const Icon* recurringStamp() const { return recurringStamp_ ? &*recurringStamp_ : nullptr; }
  const Icon* attachmentStamp() const { return attachmentStamp_ ? &*attachmentStamp_ : nullptr; }
  const Icon* reconcileImageView() const {
    return reconcileImageView_ ? &*reconcileImageView_ : nullptr;
  }
  const QString& reconcileSymbolName() const { return reconcileName_; }
  bool showNoValueColor() const { return showNoValueColor_; }
  int refreshCount() const { return refreshCount_; }

  // Read by assistive technologies as the row's children: the date, the kind and import
  // stamps, the main and second text and the amount.
  QList<Part> accessibleParts() const override;

 protected:
  bool event(QEvent* event) override;
  // A row the table parks hidden in its row view drops its object and registration too.
  void setVisible(bool visible) override;

 private:
  void readDefaults();
  void makeIcon(std::optional<Icon>& icon, const QSizeF& size);
  // Gives the icon the named symbol in `color`, drawn at the icon's size (16 × 16 while it has
  // none) and the row's resolution.
  void setIcon(std::optional<Icon>& icon, const QString& name, const KvColor& color,
               const std::optional<KvColor>& border = std::nullopt);
  void updateImportStamps();
  void updatePartnerImage();
  void setAmountColor(const std::optional<KvColor>& color);
  // The drawn parts, above the row's background, in the order their views were stacked.
  void drawParts(QPainter& painter) const;

  KvCDEntry* entry_ = nullptr;
  KvCTransactionsManager* manager_ = nullptr;
  KvTransactionListGuiCtrl* listCtrl_ = nullptr;
  bool showSeperatorAbove_ = true;
  bool useSplitsButton_ = true;
  bool drawInspectorBorder_ = false;
  bool hideReconcileCorner_ = false;  // while the drag image is drawn
  std::optional<KvColor> colorForBackground_;
  int imageMode_ = 0;
  bool showBigSymbols_ = false;
  bool mainTextIsContact_ = false;
  bool flagsAsBackgroundColor_ = false;
  bool showNoValueColor_ = false;
  bool selectd_ = false;
  int backgroundStyle_ = 0;
  double dateFieldWidth_ = 0;
  std::optional<KvColor> stdTransactionImageColor_;
  QString partnerSymbol_;  // the SVG the partner image shows (empty: a picture or none)
  QString markName_;
  std::optional<KvColor> markColor_;
  QString reconcileName_;
  int refreshCount_ = 0;
  double categoryOpacity_ = 1.0;
  QString currencyCode_;

  KvDrawnLabel titleTextField_;
  std::optional<KvDrawnLabel> subTextField_;
  std::optional<KvDrawnLabel> dateTextField_;
  std::optional<Stamp> kindField_;
  QList<Stamp> importStamps_;
  std::optional<Icon> markNewImageView_;
  std::optional<Icon> transactionImageView_;
  QRectF categorySymbolFrame_;
  KvAmountDrawingObject amount_;
  QRectF amountFrame_;
  KvSplitEntryButton* showSplitsButton_ = nullptr;
  std::optional<Icon> recurringStamp_;
  std::optional<Icon> attachmentStamp_;
  std::optional<Icon> reconcileImageView_;
};
