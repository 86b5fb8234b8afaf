/*
 * Opens, toggles and closes four filter popovers whose controllers sit in owning pointers that are
 * empty until first use. A toggle picks the pointer by filter and hands it to one template, which
 * makes the controller if needed and then closes or opens it. A controller survives an ordinary
 * close and is used again; closeAll destroys it, and a later toggle makes a new one.
 */
#include "KvAnalyserFilterPopovers.h"

#include <QtWidgets/QWidget>

#include "KvAnalyserObjectAccountsGuiCtrl.h"
#include "KvAnalyserObjectCategoriesGuiCtrl.h"
#include "KvAnalyserObjectContactsGuiCtrl.h"
#include "KvAnalyserObjectTagsGuiCtrl.h"
#include "KvFunctionBar.h"

KvAnalyserFilterPopovers::KvAnalyserFilterPopovers(KvAnalyserObjectGuiDelegateProtocol* delegate)
    : delegate_(delegate) {}

// Defined here because the unique pointers need the complete controller types to delete them.
KvAnalyserFilterPopovers::~KvAnalyserFilterPopovers() = default;

template <typename Ctrl>
void KvAnalyserFilterPopovers::toggleCtrl(std::unique_ptr<Ctrl>& ctrl, QObject* sender,
                                          KvCDAnalyserObject* object,
                                          KvCAnalyserObjectManagerProtocol* manager,
                                          KvFunctionBar* bar) {
  if (!ctrl) {
    ctrl = std::make_unique<Ctrl>();
    ctrl->setDelegate(delegate_);
  }
  // Closing comes before the sender is looked at, so an open popover closes whatever the sender
  // is. Opening needs a widget as anchor; a null sender also ends at that test.
  if (ctrl->isShowing()) {
    ctrl->closeSettings();
    return;
  }
  auto* anchor = qobject_cast<QWidget*>(sender);
  if (!anchor) return;
  ctrl->showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, object, manager);
  // The state is read again after the call, so the bar is held only when the popover really
  // opened.
  if (ctrl->isShowing() && bar) bar->setAutoHideBar(false);
}

void KvAnalyserFilterPopovers::toggle(Filter filter, QObject* sender, KvCDAnalyserObject* object,
                                      KvCAnalyserObjectManagerProtocol* manager,
                                      KvFunctionBar* bar) {
  switch (filter) {
    case Filter::Accounts:
      toggleCtrl(accounts_, sender, object, manager, bar);
      break;
    case Filter::Contacts:
      toggleCtrl(contacts_, sender, object, manager, bar);
      break;
    case Filter::Categories:
      toggleCtrl(categories_, sender, object, manager, bar);
      break;
    case Filter::Tags:
      toggleCtrl(tags_, sender, object, manager, bar);
      break;
  }
}

bool KvAnalyserFilterPopovers::anyShowing() const {
  return (accounts_ && accounts_->isShowing()) || (contacts_ && contacts_->isShowing()) ||
         (categories_ && categories_->isShowing()) || (tags_ && tags_->isShowing());
}

// Example: accounts shows object A and tags shows object B; with A as `kept`, only tags closes.
// The controllers stay for the next toggle.
void KvAnalyserFilterPopovers::closeExceptFor(const KvCDAnalyserObject* kept) {
  // The casts bring the four pointer types to one base type for the list. A controller not made
  // yet is null there and is skipped.
  for (KvAnalyserSettingsPopoverCtrl* ctrl :
       {static_cast<KvAnalyserSettingsPopoverCtrl*>(accounts_.get()),
        static_cast<KvAnalyserSettingsPopoverCtrl*>(contacts_.get()),
        static_cast<KvAnalyserSettingsPopoverCtrl*>(categories_.get()),
        static_cast<KvAnalyserSettingsPopoverCtrl*>(tags_.get())})
    if (ctrl && ctrl->isShowing() && (!kept || ctrl->currentAnalyserObject() != kept))
      ctrl->closeSettings();
}

void KvAnalyserFilterPopovers::closeAll() {
  auto close = [](auto& ctrl) {
    if (!ctrl) return;
    // The delegate has to go before the close, since closing is what would notify it.
    ctrl->setDelegate(nullptr);
    ctrl->closeSettings();
    ctrl.reset();
  };
  close(accounts_);
  close(contacts_);
  close(categories_);
  close(tags_);
}
