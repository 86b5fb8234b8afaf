#pragma once

#include "KvView.h"

class KavaroBetaTitleView;
class KavaroTitleView;
class KvButton;
class KvCDatabaseManager;
class KvDatabasesView;
class KvGradientView;

// The content of the database-manager window: a 150-point header with the animated product
// title and its stamp, the tile grid, and a 44-point foot bar with the import button on the left
// and help and newsletter on the right. The controller wires the buttons. Main thread only.
class KvDatabaseMgrGuiMainView : public KvView {
 public:
  static constexpr double kHeaderHeight = 150;
  static constexpr double kFootHeight = 44;

  KvDatabaseMgrGuiMainView(const QRectF& frame, KvCDatabaseManager* manager,
                           QWidget* parent = nullptr);
  ~KvDatabaseMgrGuiMainView() override;

  KvDatabasesView* databasesView() const { return databasesView_; }
  KvButton* importDatabaseBtn() const { return importButton_; }
  KvButton* helpBtn() const { return helpButton_; }
  KvButton* newsletterBtn() const { return newsletterButton_; }
  KavaroTitleView* titleView() const { return titleView_; }
  KavaroBetaTitleView* betaTitleView() const { return betaTitleView_; }
  KvView* effectsView() const { return effectsView_; }
  KvView* upperBackgroundView() const { return upperBackground_; }
  KvView* lowerBackgroundView() const { return lowerBackground_; }
  KvGradientView* upperShadow() const { return upperShadow_; }
  KvGradientView* lowerShadow() const { return lowerShadow_; }
  int layoutCount() const { return layoutCount_; }

  void layoutSubviews() override;
  void setFrameSize(const QSizeF& size) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadGui(KvCDatabaseManager* manager);

  KvView* effectsView_ = nullptr;  // children, all of them
  KvView* upperBackground_ = nullptr;
  KvView* lowerBackground_ = nullptr;
  KavaroTitleView* titleView_ = nullptr;
  KavaroBetaTitleView* betaTitleView_ = nullptr;
  KvDatabasesView* databasesView_ = nullptr;
  KvGradientView* upperShadow_ = nullptr;
  KvGradientView* lowerShadow_ = nullptr;
  KvButton* importButton_ = nullptr;
  KvButton* helpButton_ = nullptr;
  KvButton* newsletterButton_ = nullptr;
  QSize laidOutSize_;
  int layoutCount_ = 0;
};
