/*
 * Draws the form's picture through the base image view, free to change its proportions, and paints
 * the dirty area white as long as the image is null.
 */
#include "KvTransferPrintingImageView.h"

#include <QtGui/QPainter>

KvTransferPrintingImageView::KvTransferPrintingImageView(const QRectF& frame, QWidget* parent)
    : KvImageView(frame, parent) {
  setKeepAspectRatio(false);
}

KvTransferPrintingImageView::~KvTransferPrintingImageView() = default;

void KvTransferPrintingImageView::drawRect(QPainter& painter, const QRectF& dirty) {
  if (image().isNull()) {
    painter.fillRect(dirty, Qt::white);
    return;
  }
  KvImageView::drawRect(painter, dirty);
}
