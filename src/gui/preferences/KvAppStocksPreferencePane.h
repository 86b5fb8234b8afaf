#pragma once

#include <QtCore/QPointer>

#include "KvAppPreferencePane.h"

class KvLabel;
class KvMenuItem;
class KvPopUpButton;

// The stocks pane: what the organizer shows on a stock's row (current rate, total value of the
// holding, profit or loss). Main thread only.
class KvAppStocksPreferencePane : public KvAppPreferencePane {
 public:
  KvAppStocksPreferencePane();
  ~KvAppStocksPreferencePane() override;

  static QString identifier() { return QStringLiteral("StocksPreferencePane"); }

  void update() override;
  // Stores the item's tag and announces it.
  void stockIndicationChanged(KvMenuItem& sender);
  // The content height, whatever the width.
  double neededHeightForWidth(double width) const;

  KvPopUpButton* stocksIndicationPopUpButton() const;

 protected:
  void loadControls(KvView& content) override;
  void forgetControls() override;

 private:
  QPointer<KvLabel> stocksIndicationLabel_;
  QPointer<KvPopUpButton> stocksIndicationPopUpButton_;
};
