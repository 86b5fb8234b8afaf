#pragma once

#include "View.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class KvLabel;
class KvWAccountEditProtocol;
class KvWButton;

// Shown instead of rows when no account is shared with the widget: a line of text and a button
// that starts the application. Main thread only.
class KvWNoAccountsView : public kvp::View<QWidget> {
 public:
  explicit KvWNoAccountsView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvWNoAccountsView() override;

  // Not owned; may be null.
  void setDelegate(KvWAccountEditProtocol* delegate) { delegate_ = delegate; }
  KvWAccountEditProtocol* delegate() const { return delegate_; }
  // The button's action: the delegate's openKavaro.
  void informDelegateForOpeningKavaro();
  // The line's text (the standard text unless set).
  void setText(const QString& text);
  QString text() const;

  KvLabel* label() const { return label_; }
  KvWButton* button() const { return button_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews();

 private:
  void loadGuiElements();
  void unloadGuiElements();

  KvLabel* label_ = nullptr;                    // owned by this view as parent
  KvWButton* button_ = nullptr;                 // owned by this view as parent
  KvWAccountEditProtocol* delegate_ = nullptr;  // not owned
};
