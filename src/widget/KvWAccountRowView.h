#pragma once

#include "View.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class KvCDateFormatter;
class KvImageView;
class KvWAccountEditProtocol;
class KvWAccountView;
class KvWButton;

// One account of the widget, 50 points high: the account view and, in edit mode, a delete
// button on the left and a reorder handle on the right. A double click asks the delegate to open
// the application at the account. Main thread only.
class KvWAccountRowView : public kvp::View<QWidget> {
 public:
  KvWAccountRowView(const QRectF& frame, const QString& accountIdentifier,
                    const QString& databaseIdentifier, QWidget* parent = nullptr);
  ~KvWAccountRowView() override;

  const QString& accountIdentifier() const { return accountIdentifier_; }
  const QString& accountDatabaseIdentifier() const { return accountDatabaseIdentifier_; }
  QString accountTitle() const;
  // Not owned; may be null.
  void setDelegate(KvWAccountEditProtocol* delegate) { delegate_ = delegate; }
  KvWAccountEditProtocol* delegate() const { return delegate_; }

  // Fills the account view from an account record (keys of KvCWidgetAccountFiles).
  void updateAccountInformationFromDictionary(const QVariantMap& information);
  void setEditableAnimated(bool editable, bool animated);
  bool isEditable() const { return editable_; }
  QRectF rectForAccountViewWithBounds(const QRectF& bounds) const;
  bool showAccountBalance() const;
  void setShowAccountBalance(bool show);
  void startProgress();
  void updateProgressWithValue(double value);
  void endProgressWithValue(double value);
  // The delete button's action.
  void informDelegateToRemoveAccount();
  QString description() const;

  KvWAccountView* accountView() const { return accountView_; }
  KvWButton* deleteButton() const { return deleteButton_; }
  KvImageView* reorderImageView() const { return reorderImageView_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void loadGuiElements();
  void unloadGuiElements();

  QString accountIdentifier_;
  QString accountDatabaseIdentifier_;
  std::unique_ptr<KvCDateFormatter> dateFormatter_;
  KvWAccountView* accountView_ = nullptr;       // owned by this view as parent
  KvWButton* deleteButton_ = nullptr;           // owned by this view as parent
  KvImageView* reorderImageView_ = nullptr;     // owned by this view as parent
  KvWAccountEditProtocol* delegate_ = nullptr;  // not owned
  bool editable_ = false;
  std::optional<QByteArray> imageData_;  // the bytes of the picture shown, once set
};
