#pragma once

#include <QtCore/QPointer>

#include "KvTextView.h"

class KvHtmlTextView;
class QTextDocument;

// The flat, read-only text view of the about window: a white field with a grey line along its
// top and bottom edges showing a rich text (HTML). The text comes from the program's own
// resources, yet nothing it names is loaded and no link is followed, so a changed resource can
// neither fetch anything nor run anything. Main thread only.
class KvOsxAboutWindowTextView : public KvTextView {
 public:
  explicit KvOsxAboutWindowTextView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxAboutWindowTextView() override;

  // Shows `html` (a null or empty text shows an empty field).
  void setRichTextString(const QString& html);
  // The shown document (owned by the view).
  QTextDocument* textStorage() const;
  bool isRichText() const { return richText_; }
  // Off: the text shows as typed, tags and all.
  void setRichText(bool on);
  bool isEditable() const;
  void setEditable(bool on);
  bool isSelectable() const;
  void setSelectable(bool on);
  // The inner view that shows the text.
  KvHtmlTextView* richTextView() const;

  void layoutSubviews() override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QPointer<KvHtmlTextView> richView_;
  QString source_;
  bool richText_ = true;
};
