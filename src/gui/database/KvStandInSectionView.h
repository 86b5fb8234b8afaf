#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvLabel;

// The page of a section that is not built yet: its title, centred, over the section's border
// colour. Main thread only.
class KvStandInSectionView : public KvView {
 public:
  KvStandInSectionView(const QRectF& frame, const QString& title,
                       const std::optional<KvColor>& color);
  ~KvStandInSectionView() override;

  KvLabel* titleLabel() const;
  void layoutSubviews() override;

 private:
  QPointer<KvLabel> label_;
};
