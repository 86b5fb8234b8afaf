/*
 * Turns a QTextBrowser into a passive, frameless view: the constructor switches off links and
 * editing, and resource requests get an invalid variant.
 */
#include "KvHtmlTextView.h"

KvHtmlTextView::KvHtmlTextView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}

KvHtmlTextView::~KvHtmlTextView() = default;

QVariant KvHtmlTextView::loadResource(int /*type*/, const QUrl& /*name*/) {
  ++refused_;
  return QVariant();
}
