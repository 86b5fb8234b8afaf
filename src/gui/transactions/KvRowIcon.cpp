/*
 * Hands the icon's image, frame and alpha to KvImageView's drawing routine.
 */
#include "KvRowIcon.h"

#include "KvImageView.h"

void KvRowIcon::draw(QPainter& painter) const {
  KvImageView::drawImageAsSubview(painter, frame, image, alpha);
}
