#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

#include "KvColor.h"
#include "KvView.h"
#include "KvLabel.h"
#include "KvVisualEffectView.h"

class KvView;

// The header row of the contacts list: a translucent strip with the list's title on the left
// and the number of shown entries on the right. Flipped. Main thread only.
class KvContactHeaderCellView : public KvView {
 public:
  explicit KvContactHeaderCellView(const QRectF& frame = QRectF(0, 0, 200, 20),
                                   QWidget* parent = nullptr);

  QString detailText() const;
  void setDetailText(const QString& text);
  QString countText() const;
  void setCountText(const QString& text);
  std::optional<KvColor> titleColor() const;
  void setTitleColor(const KvColor& color);
  std::optional<KvColor> countColor() const;
  void setCountColor(const KvColor& color);

  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* countLabel() const { return countLabel_; }

 private:
  QPointer<KvVisualEffectView> effectView_;
  QPointer<KvView> backgroundColorView_, upperBorderLine_, lowerBorderLine_;
  QPointer<KvLabel> titleLabel_, countLabel_;
};
