#include "KvSymbolSelectorPopOver.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "Localization.h"

KvSymbolSelectorPopOver::KvSymbolSelectorPopOver(unsigned section) : section_(section) {}

KvSymbolSelectorPopOver::~KvSymbolSelectorPopOver() {
  if (popup_) popup_->deleteLater();
}

void KvSymbolSelectorPopOver::setSymbolColor(const KvColor& main, const KvColor& border) {
  mainColor_ = main;
  borderColor_ = border;
}

void KvSymbolSelectorPopOver::showRelativeToRectOfView(const QRect& rect, QWidget* view) {
  if (!popup_) {
    popup_ = new QWidget(view, Qt::Popup);
    auto* layout = new QVBoxLayout(popup_);
    auto* picture = new QPushButton(kvp::tr("_CHOOSE_PICTURE"), popup_);
    layout->addWidget(picture);
    QObject::connect(picture, &QPushButton::clicked, popup_, [this] { choosePicture(); });
  }
  popup_->adjustSize();
  const QPoint anchor = view ? view->mapToGlobal(rect.bottomLeft()) : rect.bottomLeft();
  popup_->move(anchor);
  popup_->show();
}

void KvSymbolSelectorPopOver::close() {
  if (popup_) popup_->hide();
  if (closeHandler_) closeHandler_();
}

void KvSymbolSelectorPopOver::chooseSymbol(const QString& name) {
  if (symbolAction_) symbolAction_(name);
}

void KvSymbolSelectorPopOver::choosePicture() {
  if (bitmapAction_) bitmapAction_();
}
