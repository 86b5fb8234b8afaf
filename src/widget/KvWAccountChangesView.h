#pragma once

#include "View.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class KvLabel;

// The count of new transactions of a widget row: "n new" in white, or the text for none in
// grey, right-aligned and vertically centred. Main thread only.
class KvWAccountChangesView : public kvp::View<QWidget> {
 public:
  explicit KvWAccountChangesView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvWAccountChangesView() override;

  // Sets the text and colour for `changes`; the label changes only when its text does.
  void updateChangesLabelWithChanges(qint64 changes);
  qint64 changes() const { return changes_; }
  QString text() const;
  // The size of the label's text with its font, unwrapped, rounded up; (0, 0) without text.
  QSizeF currentNeededStringSize() const;
  // currentNeededStringSize plus 5 in width and 4 in height.
  QSizeF currentNeededSize() const;
  KvLabel* changesLabel() const { return changesLabel_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews();

 private:
  void loadGuiElements();
  void unloadGuiElements();

  KvLabel* changesLabel_ = nullptr;  // owned by this view as parent
  qint64 changes_ = 0;
};
