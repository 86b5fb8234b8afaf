#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

class QMessageBox;
class QWidget;

// The least of the application's alert that other views need here: a title, a description, a
// confirming and an optional cancel button, shown window-modal over a parent window (or on its
// own) and answered through a callback: 0 for the confirming button, 1 for cancel.
class KvAlert {
 public:
  KvAlert(const QString& title, const QString& description, bool withCancelButton);
  ~KvAlert();
  KvAlert(const KvAlert&) = delete;
  KvAlert& operator=(const KvAlert&) = delete;

  void setResultHandler(std::function<void(int result)> handler) { handler_ = std::move(handler); }
  // Shows the alert; returns at once. The handler runs when a button ends it.
  void showForWindow(QWidget* window);
  QMessageBox* box() const;

 private:
  QString title_;
  QString description_;
  bool withCancel_;
  std::function<void(int)> handler_;
  QPointer<QMessageBox> box_;
};
