#pragma once

#include <QtCore/QPointer>

#include <functional>
#include <optional>

#include "KvView.h"

class KvButton;
class KvCheckbox;
class KvLabel;

// What the rows of the accounts, categories and contacts lists share: a title, a checkbox and an
// invisible button over the rest of the row that toggles the checkbox like a click on it. The
// row's owner learns of a toggle through the checkbox action. Flipped; follows the table's width.
class KvAnalyserObjectCell : public KvView {
 public:
  // The checkbox after the toggle.
  using CheckboxAction = std::function<void(KvCheckbox& checkbox)>;

  explicit KvAnalyserObjectCell(const QRectF& frame, QWidget* parent = nullptr);

  KvLabel* titleLabel() const { return titleLabel_; }
  KvCheckbox* activeCheckbox() const { return activeCheckbox_; }
  KvButton* invisibleOverlayButton() const { return invisibleOverlayButton_; }

  QString title() const;
  void setTitle(const QString& title);
  bool showCheckbox() const;
  void setShowCheckbox(bool show);
  bool isOn() const;
  void setIsOn(bool on);
  // None clears them; the target bounds the action's lifetime.
  void setCheckboxTargetAndAction(const QObject* target, CheckboxAction action);
  bool hasCheckboxAction() const { return checkboxTarget_ && bool(checkboxAction_); }
  // The title's colour (and an SVG picture's main colour, where the row has one); none: unchanged.
  virtual void setCellColor(const std::optional<KvColor>& color);
  void setTitleFont(const std::optional<QFont>& font);

  // From the checkbox or the overlay button: the overlay first switches the checkbox.
  void checkBoxAction(QObject* sender);

  bool isFlipped() const override { return true; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Adds the picture (symbol) views between title and checkbox, in the subclass's order.
  void finishBuilding();
  double checkboxNeededWidth() const;

  KvLabel* titleLabel_;
  KvCheckbox* activeCheckbox_ = nullptr;
  KvButton* invisibleOverlayButton_ = nullptr;

 private:
  QPointer<const QObject> checkboxTarget_;
  CheckboxAction checkboxAction_;
};
