#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <memory>
#include <optional>

#include "View.h"

class KvAdvancedView;
class KvHBCIUPDAccountObject;
class KvImageView;
class KvOFXAccount;

// A rounded card (white in the standard theme) standing for one account the bank offers (a FinTS
// account or an OFX account, never both): the name line and the number lines centred right of a
// circle that shows a check mark while the account is chosen (`active`). The caller toggles
// `active` from the click's action. Flipped. Main thread only.
class KvAccountRepresentationButton : public kvp::View<QAbstractButton> {
 public:
  using Action = std::function<void(KvAccountRepresentationButton& button)>;

  explicit KvAccountRepresentationButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvAccountRepresentationButton() override;

  const std::shared_ptr<KvHBCIUPDAccountObject>& accountObj() const { return accountObj_; }
  void setAccountObj(const std::shared_ptr<KvHBCIUPDAccountObject>& account);
  const std::shared_ptr<KvOFXAccount>& ofxAccountObj() const { return ofxAccountObj_; }
  void setOfxAccountObj(const std::shared_ptr<KvOFXAccount>& account);
  bool active() const { return active_; }
  void setActive(bool on);
  // The click's action, performed while the target lives.
  void setActionForTarget(const QObject* target, Action action);

  const std::optional<QString>& text() const { return text_; }
  const std::optional<QString>& subText() const { return subText_; }
  QRectF textRect() const;
  QRectF subTextRect() const;
  QSizeF neededSize() const;
  QColor textColor() const;
  QFont textFont() const;
  QFont subTextFont() const;
  KvAdvancedView* circleView() const;
  KvImageView* checkmarkView() const;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateTextStringsFromAccountObject();
  QSizeF sizeOf(const std::optional<QString>& text, const QFont& font) const;

  std::shared_ptr<KvHBCIUPDAccountObject> accountObj_;
  std::shared_ptr<KvOFXAccount> ofxAccountObj_;
  bool active_ = true;
  std::optional<QString> text_;
  std::optional<QString> subText_;
  QPointer<KvAdvancedView> circleView_;
  QPointer<KvImageView> checkmarkView_;
  QPointer<const QObject> target_;
  Action action_;
};
