#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

// Two 1-pt lines at the top of the view, each a KvView in its own colour, growing with the width.
class KvDividerView : public KvView {
 public:
  KvDividerView(const QRectF& frame, const KvColor& firstColor, const KvColor& secondColor,
                QWidget* parent = nullptr);

  KvView* firstLine() const { return firstLine_; }
  KvView* secondLine() const { return secondLine_; }

 private:
  QPointer<KvView> firstLine_;
  QPointer<KvView> secondLine_;
};
