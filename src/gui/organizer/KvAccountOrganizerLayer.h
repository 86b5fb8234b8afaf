#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <optional>

#include <QtGui/QColor>

class KvAmountLayerCtrl;
class KvCAccountsManager;
class KvCDAccount;
class KvCountLayerCtrl;
class KvImageLayer;
class KvOrganizerColorMarkLayer;
class KvProgressbarLayer;
class KvTextLayer;
class QPainter;

// One account in the organizer: icon, title, holder name and account number, the balance
// coloured by its sign, a badge with the count of new entries, the colour mark, a warning sign
// when the bank's balance differs from the booked one, and a progress bar while an online import
// of the account runs. Registered with the accounts manager (not owned) while it has one; it
// unregisters when destroyed or detached. Coordinates are the row's own, y up. Main thread only.
class KvAccountOrganizerLayer : public KvOrganizerStdElementLayer, public KvCAccountsGuiProtocol {
 public:
  KvAccountOrganizerLayer();
  ~KvAccountOrganizerLayer() override;

  KvCDAccount* representedAccount() const;
  void setRepresentedAccount(KvCDAccount* account);
  KvCAccountsManager* accounts_manager() const { return accountsManager_; }
  // Moves the registration to the new manager; null only unregisters.
  void setAccounts_manager(KvCAccountsManager* manager);
  // Unregisters from the manager and leaves the layer tree.
  void removeFromSuperlayerAndManager() override;

  uint32_t cellMode() const { return cellMode_; }
  void setCellMode(uint32_t mode) override;
  bool updatingAccountMode() const { return updatingAccountMode_; }

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void updateOnlineBalanceWarning();
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void layoutSublayersAnimated(bool animated);
  // Reads an icon the last refresh named, when it has not been read yet.
  void loadPendingIcon();
  void drawInContext(QPainter& painter) override;
  // A point in the row's coordinates: whether it hits the shown warning sign.
  bool isPointInsideWarningSign(const QPointF& point) const;

  // KvCAccountsGuiProtocol.
  void accountsListUpdated() override {}
  void updateAccountKeyPath(KvCDAccount* account, const QString& keyPath) override;
  void updateAccountListKeyPath(KvCDAccountList*, const QString&) override {}
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>&, const QString&) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;
  void importStartsFor(KvCDAccount* account) override;
  void importFinishedFor(KvCDAccount* account) override;
  void progressUpdateForAccount(float progress, KvCDAccount* account) override;
  // Drops the bar after a finished import, unless another import started meanwhile.
  void removeProgressLayer();

  // The parts, for the section's tests and the gallery; asking for one loads the content.
  KvTextLayer* titleLayer() const {
    loadContentIfNeeded();
    return titleLayer_.get();
  }
  KvTextLayer* subtext1Layer() const {
    loadContentIfNeeded();
    return subtext1Layer_.get();
  }
  KvTextLayer* subtext2Layer() const {
    loadContentIfNeeded();
    return subtext2Layer_.get();
  }
  KvImageLayer* imageLayer() const {
    loadContentIfNeeded();
    return imageLayer_.get();
  }
  KvOrganizerColorMarkLayer* colorMarkLayer() const {
    loadContentIfNeeded();
    return colorMarkLayer_.get();
  }
  KvAmountLayerCtrl* amountLayerCtrl() const {
    loadContentIfNeeded();
    return amountLayerCtrl_.get();
  }
  KvCountLayerCtrl* countLayerCtrl() const {
    loadContentIfNeeded();
    return countLayerCtrl_.get();
  }
  KvProgressbarLayer* progressLayer() const {
    loadContentIfNeeded();
    return progressLayer_.get();
  }

 protected:
  void loadContent() override;

 private:
  // The sizes, lines and fonts of the row size.
  void applyCellMode();
  // The row's scale on every part.
  void applyContentsScale();
  void applyMetrics();
  void layoutLarge();
  void layoutSmall();
  // The width the title's whole text takes in its font.
  double titleTextWidth() const;
  void applyProgressMode();
  // The SVG icon in the selection's colour.
  void applyIconTint();
  QRectF progressFrame() const;

  KvCAccountsManager* accountsManager_ = nullptr;  // not owned
  uint32_t cellMode_ = 0;
  bool updatingAccountMode_ = false;
  double titleTextSize_ = 14, subTextSize_ = 12;
  double titleFieldHeight_ = 18, subTextFieldHeight_ = 18;
  double borderSize_ = 6;
  double iconSize_ = 42;
  std::shared_ptr<KvOrganizerColorMarkLayer> colorMarkLayer_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  std::unique_ptr<KvCountLayerCtrl> countLayerCtrl_;
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::shared_ptr<KvTextLayer> subtext1Layer_;
  std::shared_ptr<KvTextLayer> subtext2Layer_;
  std::shared_ptr<KvProgressbarLayer> progressLayer_;
  bool svgIcon_ = false;
  QString iconName_;                // the SVG resource shown
  QString pendingIconName_;         // the SVG resource to read when the row is next drawn
  std::optional<QColor> iconTint_;  // its main colour as last set
  // Owner of the theme observer and of the delayed removal of the progress bar: a destroyed row
  // receives neither. Made when the content loads.
  std::unique_ptr<QObject> context_;
};
