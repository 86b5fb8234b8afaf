#include "KvAlert.h"

#include <QtWidgets/QMessageBox>

#include "ThemePalette.h"

KvAlert::KvAlert(const QString& title, const QString& description, bool withCancelButton)
    : title_(title), description_(description), withCancel_(withCancelButton) {}

KvAlert::~KvAlert() {
  if (box_) box_->deleteLater();
}

void KvAlert::showForWindow(QWidget* window) {
  if (box_) box_->deleteLater();
  box_ = new QMessageBox(QMessageBox::Warning, title_, description_,
                         withCancel_ ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok,
                         window);
  kvp::ThemePalette::follow(box_);
  box_->setInformativeText(description_);
  box_->setText(title_);
  box_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  box_->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box_, &QMessageBox::finished, box_, [this](int button) {
    if (handler_) handler_(button == QMessageBox::Ok ? 0 : 1);
  });
  box_->open();
}

QMessageBox* KvAlert::box() const { return box_; }
