#include "KvFinancesPaneServices.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>

#include "FontTable.h"
#include "KvFinancesPlaceholderPaneCtrl.h"
#include "KvLabel.h"
#include "KvLeastOrganizerEditBar.h"
#include "KvLeastOrganizerGuiCtrl.h"
#include "KvStandInSectionView.h"

namespace {

// Returns the slot by reference, so install() writes the same pointer that installed() reads.
// Being a function-local static, it is built on first use and does not depend on the
// initialisation order of other source files.
std::shared_ptr<KvFinancesPaneServices>& installedFinancesPaneServices() {
  static std::shared_ptr<KvFinancesPaneServices> installed;
  return installed;
}

}  // namespace

KvFinancesPaneServices::~KvFinancesPaneServices() = default;

std::shared_ptr<KvFinancesPaneServices> KvFinancesPaneServices::installed() {
  static const auto least = std::make_shared<KvFinancesPaneServices>();
  const auto& installed = installedFinancesPaneServices();
  return installed ? installed : least;
}

// Objects already made by the former services stay as they are; only later calls of installed()
// see the change.
void KvFinancesPaneServices::install(std::shared_ptr<KvFinancesPaneServices> services) {
  installedFinancesPaneServices() = std::move(services);
}

std::unique_ptr<KvOrganizerGuiCtrlInterface> KvFinancesPaneServices::newOrganizer(
    KvScrollView* scrollView) {
  return std::make_unique<KvLeastOrganizerGuiCtrl>(scrollView);
}

std::unique_ptr<KvOrganizerEditBarInterface> KvFinancesPaneServices::newOrganizerEditBar() {
  return std::make_unique<KvLeastOrganizerEditBar>();
}

std::unique_ptr<KvView> KvFinancesPaneServices::newOrganizerDateView() {
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
  auto strip = std::make_unique<KvStandInSectionView>(QRectF(0, 0, 300, 24), today,
                                                      KvColor::kavaroOrganizerBackgroundColor());
  // The label may be missing, in which case the strip keeps its defaults. Layout is asked for
  // again because the font changes after construction.
  if (KvLabel* label = strip->titleLabel()) label->setFont(kvp::FontTable::systemFont(11));
  strip->layoutSubviews();
  return strip;
}

std::unique_ptr<KvView> KvFinancesPaneServices::newOrganizerBeginHintView(const QRectF& frame,
                                                                          const QString& text) {
  auto hint = std::make_unique<KvStandInSectionView>(frame, text, KvColor::clearColor());
  if (KvLabel* label = hint->titleLabel()) label->setFont(kvp::FontTable::systemFont(13));
  hint->layoutSubviews();
  return hint;
}

std::unique_ptr<KvFinancesContentCtrl> KvFinancesPaneServices::newContentCtrl(
    KvFinancesContentCtrl::Kind kind, KvCOpenDatabaseManager* /*manager*/,
    KvAccountsSectionGuiCtrl* /*section*/, const KvOrganizerElement& element) {
  // The pane is fed before its view is loaded, so the title is only stored and appears once
  // loadNib() builds the labels. For AccountSettings the call log therefore starts with
  // "setCurrentAccount", even when the object is null; a TransactionList pane starts with an empty
  // log.
  auto pane = std::make_unique<KvFinancesPlaceholderPaneCtrl>(kind);
  // The element a pane is made for is its first feeding, as the real panes take it on creation.
  if (kind == KvFinancesContentCtrl::Kind::AccountSettings) pane->setCurrentAccount(element.object);
  if (kind == KvFinancesContentCtrl::Kind::AccountFolderSettings)
    pane->setCurrentAccountList(element.object);
  return pane;
}
