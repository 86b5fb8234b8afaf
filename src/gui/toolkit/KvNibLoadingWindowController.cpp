/*
 * Builds a window from its registered builder on the first showWindow and keeps it until
 * unloadNib. closeWindow does not unload, so the flag stays set and a later showWindow does not
 * run the builder again.
 */
#include "KvNibLoadingWindowController.h"

#include <QtCore/QDebug>
#include <QtWidgets/QWidget>

KvNibLoadingWindowController::KvNibLoadingWindowController() = default;

KvNibLoadingWindowController::~KvNibLoadingWindowController() { unloadNib(); }

void KvNibLoadingWindowController::loadNib() {
  if (nibHasBeenLoaded_) return;
  const KvNibCache::Builder* nib = KvNibCache::nibNamed(nibName());
  if (!nib) {
    qWarning().noquote()
        << QStringLiteral("Nib named '%1' failed loading or has no window").arg(nibName());
    return;
  }
  // Set first, so a showWindow call from nibDidLoad does not build a second time.
  nibHasBeenLoaded_ = true;
  topLevelObjects_ = (*nib)(*this);
  nibDidLoad();
}

void KvNibLoadingWindowController::unloadNib() {
  if (!nibHasBeenLoaded_) return;
  topLevelObjects_.clear();
  window_ = nullptr;
  nibHasBeenLoaded_ = false;
}

void KvNibLoadingWindowController::showWindow() {
  loadNib();
  // Still null when the name is not registered or the builder set no window.
  if (!window_) return;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void KvNibLoadingWindowController::closeWindow() {
  if (window_) window_->close();
}

bool KvNibLoadingWindowController::isWindowVisible() const {
  return window_ && window_->isVisible();
}
