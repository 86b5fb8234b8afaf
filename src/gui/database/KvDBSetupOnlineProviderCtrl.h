#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

#include "KvDBSetupPaneProtocol.h"
#include "KvViewDelegateProtocol.h"
#include "KvWizardProtocol.h"

class KvButton;
class KvImageView;
class KvLabel;
class KvScrollView;
class KvVisualEffectView;

// The set-up's online-provider step: three tiles, file import (which creates a folder with a
// bank account and a credit card) and the provider set-up wizard for German (FinTS) or US (OFX)
// online banking. The wizard's pages replace the tiles while it runs. Without an installed
// wizard the two online-banking tiles are shown disabled. Main thread only.
class KvDBSetupOnlineProviderCtrl : public QObject,
                                    public KvDBSetupPaneProtocol,
                                    public KvViewDelegateProtocol,
                                    public KvWizardProtocol {
 public:
  // One choice: its picture, title, description and the transparent button over it.
  struct Tile {
    QPointer<KvImageView> image;
    QPointer<KvLabel> label, descLabel;
    QPointer<KvButton> button;
  };

  KvDBSetupOnlineProviderCtrl();
  ~KvDBSetupOnlineProviderCtrl() override;

  void setDBSetupCtrl(KvDBSetupCtrl* controller) override { setupCtrl_ = controller; }
  KvView* setupView() override;
  // The file-import button, first responder when the pane appears.
  QWidget* firstResponderObject() const;

  void useFileImportAction();
  void useHBCIImportAction() { startWizradForOFX(false); }
  void useOFXImportAction() { startWizradForOFX(true); }
  void startWizradForOFX(bool ofx);
  // Creates the folder "_ACCOUNTS" with the bank account and credit card, only while the main
  // account list holds exactly one account; true when it created them.
  bool createStandardBankAccounts();

  void showWizardView(QWidget* view) override;
  void wizardDidFinishWithObject(kvp::ManagedObject* provider) override;
  void wizardWasCanceled() override;

  void layoutSubviews();
  // Lays one tile out in `frame`.
  static void layoutTileInFrame(const Tile& tile, const QRectF& frame);
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

  const Tile& fileImportTile() const { return tiles_[0]; }
  const Tile& hbciTile() const { return tiles_[1]; }
  const Tile& ofxTile() const { return tiles_[2]; }
  KvVisualEffectView* backgroundView() const;
  // The scroll view the tiles stand in (inside the background view).
  KvScrollView* scrollView() const;
  // The three tiles' height (the last one's bottom below the first one's top) and the least
  // margin above and below them.
  static constexpr double kTilesHeight = 400;
  static constexpr double kTilesMargin = 20;
  QObject* wizard() const { return wizard_.get(); }
  QWidget* wizardView() const { return wizardView_; }

 private:
  void loadGui();
  void putBackgroundBack();

  KvDBSetupCtrl* setupCtrl_ = nullptr;  // not owned
  QPointer<KvView> paneView_;
  QPointer<KvVisualEffectView> backgroundView_;
  QPointer<KvScrollView> scrollView_;
  Tile tiles_[3];
  std::unique_ptr<QObject> wizard_;
  QPointer<QWidget> wizardView_;
};
