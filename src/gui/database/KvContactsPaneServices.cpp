#include "KvContactsPaneServices.h"

#include <QtCore/QPointer>

#include "KvContactContentViewCtrlProtocol.h"
#include "KvContactDatasourceCtrlInterface.h"
#include "KvStandInSectionView.h"
#include "Localization.h"

namespace {

// Returned by reference so that install() assigns the same pointer that installed() reads. As a
// function-local static it is built on first use, whatever the order of static initialisation.
std::shared_ptr<KvContactsPaneServices>& installedContactsPaneServices() {
  static std::shared_ptr<KvContactsPaneServices> installed;
  return installed;
}

// The list until the contact panes' subsystem installs its own: no rows, no search results.
class KvLeastContactDatasource : public KvContactDatasourceCtrlInterface {
 public:
  void setContactManager(KvCContactManagerInterface*) override {}
  void setTableView(KvTableView*) override {}
  QList<KvContactElement> currentSelectedContacts() const override { return {}; }
  bool selectContact(KvCDContact*) override { return false; }
  void deselectAllRows() override {}
  void setSearchString(const QString& text) override { search_ = text; }
  // Any non-empty text counts as a running search, though no row is ever found.
  bool searchIsActive() const override { return !search_.isEmpty(); }
  void reloadData() override {}

 private:
  QString search_;
};

// The placeholder pane: the section's title on the contacts background.
class KvLeastContactNoSelectionPane : public KvContactContentViewCtrlProtocol {
 public:
  KvLeastContactNoSelectionPane()
      : view_(new KvStandInSectionView(QRectF(0, 0, 300, 300), kvp::tr("_CONTACTS"),
                                       KvColor::clearColor())) {}
  // The view has no parent until the section hosts it. Had a parent already destroyed it, the
  // QPointer would be null and the delete would do nothing.
  ~KvLeastContactNoSelectionPane() override { delete view_.data(); }
  QWidget* contentView() override { return view_; }

 private:
  QPointer<KvStandInSectionView> view_;
};

}  // namespace

KvContactsPaneServices::~KvContactsPaneServices() = default;

std::shared_ptr<KvContactsPaneServices> KvContactsPaneServices::installed() {
  static const auto least = std::make_shared<KvContactsPaneServices>();
  const auto& installed = installedContactsPaneServices();
  // Returned by value: the caller's copy keeps the services alive if install() replaces them
  // meanwhile.
  return installed ? installed : least;
}

void KvContactsPaneServices::install(std::shared_ptr<KvContactsPaneServices> services) {
  installedContactsPaneServices() = std::move(services);
}

std::unique_ptr<KvContactDatasourceCtrlInterface> KvContactsPaneServices::newDataSource(
    KvContactsSectionGuiCtrl* /*section*/) {
  return std::make_unique<KvLeastContactDatasource>();
}

std::unique_ptr<KvContactContentViewCtrlProtocol> KvContactsPaneServices::newNoSelectionPane() {
  return std::make_unique<KvLeastContactNoSelectionPane>();
}

void KvContactsPaneServices::openMergeSheet(qint32, const QVariantList&, QWidget*,
                                            KvContactMergeSheetTargetProtocol*) {}
