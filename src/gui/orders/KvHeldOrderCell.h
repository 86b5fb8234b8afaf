#pragma once

#include <QtCore/QPointer>

#include <optional>

#include "KvHeldOrder.h"
#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

class KvAmountView;
class KvCDContact;
class KvImageView;
class KvLabel;

// What the two row cells of the orders pane share: the purpose and recipient lines, the amount
// at the right, an optional contact picture at the left, the separator line at the top, the
// selection colours and the fonts of the user's "upper text" choice. Main thread only; the
// contact is not owned, the order is shared.
class KvHeldOrderCell : public KvView, public KvTransactionListCellProtocol {
 public:
  ~KvHeldOrderCell() override;

  const KvTransactionListHeldOrder& order() const { return order_; }
  // Keeps the order and shows it anew (also the same order again).
  void setOrder(const KvTransactionListHeldOrder& order);
  // The same with the kind's line (period line or execution date) already made, as the pane
  // makes it once per rebuild: reading and formatting dates is the costly part of a row.
  void setOrder(const KvTransactionListHeldOrder& order, const QString& kindLine);
  KvCDContact* contact() const { return contact_; }
  // A contact shows its picture (or the person or company symbol) at the left; none removes it.
  void setContact(KvCDContact* contact);
  bool showSeperatorAbove() const { return showSeperatorAbove_; }
  void setShowSeperatorAbove(bool show);
  // 1: the recipient line on top (the user default "TransactionListCellUpperTextKey").
  qint64 upperTextType() const { return upperTextType_; }

  KvLabel* titleLabel() const;
  KvLabel* empfaengerLabel() const;
  KvAmountView* amountView() const;
  KvImageView* contactImageView() const;

  void setBackgroundStyle(int style) override;
  int backgroundStyle() const override { return backgroundStyle_; }
  void setDrawInspectorBorder(bool) override {}
  void updateSelectionStyleToIsSelected(bool selected);

 protected:
  explicit KvHeldOrderCell(const QRectF& frame, QWidget* parent);
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  // The kind's own label (period line or execution date) follows the selection colours.
  virtual KvLabel* thirdLabel() const = 0;
  virtual void updateKindFields() = 0;
  // The line updateKindFields shows: the one handed in with the order, else made here.
  QString kindLine() const;
  void readUpperTextType();
  void updateFromRepresentedElement();
  void updateTitle();
  double pictureWidth() const { return contactImageView_.isNull() ? 0 : 48; }
  void placeAmount();

  QPointer<KvLabel> titleLabel_;
  QPointer<KvLabel> empfaengerLabel_;
  QPointer<KvAmountView> amountView_;
  QPointer<KvImageView> contactImageView_;

 private:
  KvTransactionListHeldOrder order_;
  std::optional<QString> kindLine_;
  KvCDContact* contact_ = nullptr;
  bool showSeperatorAbove_ = true;
  qint64 upperTextType_ = 0;
  int backgroundStyle_ = 0;
  quint64 themeObserver_ = 0;
  quint64 colorsObserver_ = 0;
  quint64 displayObserver_ = 0;
};
