#pragma once

#include "KvCAmountCharacters.h"

#include "Decimal.h"
#include "KvTableEntryTextCell.h"

#include <optional>

class KvColor;

// The amount column: the amount of a transaction or split coloured by sign, activity and
// selection, or the unassigned remainder of a split transaction in the split colour. Typed text
// is read by the standard number formatter, so an expression such as "10+5" is taken as its
// value; a text it cannot read changes nothing and stays in the field, marked, until corrected
// or Escape brings the stored amount back.
class KvTableEntryAmountCell : public KvTableEntryTextCell {
 public:
  explicit KvTableEntryAmountCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableEntryAmountCell() override;

  bool isSelected() const { return isSelected_; }
  void updateSelectionStyleToIsSelected(bool selected);
  // The colour the amount is drawn in now.
  KvColor amountColor() const;
  // The amount a typed text gives, landing in `landing`; none for a text without a digit or one
  // the formatter refuses.
  static std::optional<kvp::Decimal> readAmount(
      const QString& text, const KvCAmountCharacters::LandingCurrency& landing = {});
  // The currency of the account of the shown entry or split.
  KvCAmountCharacters::LandingCurrency landingCurrency() const;

 protected:
  QString entryText() const override;
  QString remainderText() const override;
  QString refreshKey() const override { return QStringLiteral("amount"); }
  bool commitText(const QString& text) override;
  bool refreshAfterCommit() const override { return true; }
  void textShown() override { updateSelectionStyleToIsSelected(isSelected_); }
  void selectionStyleChanged() override { updateSelectionStyleToIsSelected(isSelectedStyle()); }

 private:
  bool isSelected_ = false;
  quint64 colorsObserver_ = 0;
  quint64 responderObserver_ = 0;
};
