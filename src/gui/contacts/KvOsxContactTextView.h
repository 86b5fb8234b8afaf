#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvOsxContactTextViewScroller;
class QAbstractScrollArea;
class QPlainTextEdit;

// A framed multi-line text area in the contact colours: a rounded frame around a text view that
// scrolls vertically with an overlay scroller whose slot is the background colour. The area keeps
// the size its host gives it; a longer text scrolls inside. A Qt text view scrolls its own
// document, so the scroll view and the text view are one widget, inset by 2 points from the
// frame. The inner views are owned (children). Main thread only.
class KvOsxContactTextView : public KvView {
 public:
  explicit KvOsxContactTextView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxContactTextView() override;

  // Builds whatever inner view is missing and starts following the theme; running it again adds
  // nothing.
  void initalizeParameter();

  QPlainTextEdit* textView() const;
  QAbstractScrollArea* scrollView() const;
  KvOsxContactTextViewScroller* verticalScroller() const;

  void colorThemeDidChange();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override { setFrame(QRectF(frame().topLeft(), size)); }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void applyTextColors();

  QPointer<QPlainTextEdit> textView_;
  QPointer<KvOsxContactTextViewScroller> verticalScroller_;
  bool observesTheme_ = false;
};
