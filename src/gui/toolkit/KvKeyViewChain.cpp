/*
 * Links each focusable control to the last one before it, so skipped entries leave no gap in the
 * chain.
 */
#include "KvKeyViewChain.h"

#include <QtWidgets/QWidget>

void KvKeyViewChain::chain(const QList<QWidget*>& order) {
  QWidget* previous = nullptr;
  for (QWidget* view : order) {
    if (!view || view->focusPolicy() == Qt::NoFocus) continue;
    if (previous && previous->window() == view->window()) QWidget::setTabOrder(previous, view);
    previous = view;
  }
}
