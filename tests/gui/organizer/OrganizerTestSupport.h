#pragma once

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <memory>

#include "KvAccountSectionCtrl.h"
#include "KvCDBudgetList.h"
#include "KvCDStockList.h"
#include "KvCDUser.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerStdElementLayer.h"
#include "LayerRenderer.h"
#include "LedgerTestSupport.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace organizertest {

using ledgertest::dec;

// Renders a layer tree (its root at the image's full size, y up) at a device pixel ratio.
inline QImage renderLayer(kvp::Layer& root, double ratio, double time = 0) {
  const QSizeF size = root.bounds().size();
  QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  kvp::LayerRenderer::render(painter, root, size.height(), time);
  return image;
}

// The colour at a point given in points (y down, as on screen).
inline QColor pixelAt(const QImage& image, double x, double y) {
  const double r = image.devicePixelRatio();
  return image.pixelColor(int(x * r), int(y * r));
}

// Left-button mouse events sent to a view as Qt delivers them, stamped from a clock of their own
// that moves 20 ms per event.
struct MouseDriver {
  QWidget* view = nullptr;
  quint64 clock = 1000;

  void send(QEvent::Type type, const QPointF& point, Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, view->mapToGlobal(point), Qt::LeftButton, buttons, modifiers);
    event.setTimestamp(clock);
    clock += 20;
    QCoreApplication::sendEvent(view, &event);
  }
  void click(const QPointF& point, Qt::KeyboardModifiers modifiers = {}) {
    clock += 5000;  // far from the last click: a single click
    send(QEvent::MouseButtonPress, point, modifiers);
    send(QEvent::MouseButtonRelease, point, modifiers);
  }
  // Press, release, press, release within the double-click interval.
  void doubleClick(const QPointF& point) {
    clock += 5000;
    send(QEvent::MouseButtonPress, point);
    send(QEvent::MouseButtonRelease, point);
    send(QEvent::MouseButtonDblClick, point);
    send(QEvent::MouseButtonRelease, point);
  }
};

// A ledger database with the organizer attached to it, shown standalone 300 points wide on a
// clock the test sets (time 0 at first). Row size 1 unless a test changes it.
class OrganizerFixture : public ledgertest::LedgerFixture {
 protected:
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(1,
                                                               KvAccountSectionCtrl::kCellSizeKey);
    LedgerFixture::SetUp();
    // A new database starts with an account of its own: the tests start from none.
    for (KvCDAccountListObject* member : root()->listObjects())
      if (auto* existing = dynamic_cast<KvCDAccount*>(member))
        accounts->internalDeleteAccount(existing);
    // So does its depot and its budget: an empty database shows no rows in any section.
    auto* user = dynamic_cast<KvCDUser*>(db->currentUser());
    if (user && user->mainStockList()) deleteTreeMembers(user->mainStockList());
    if (user && user->mainBudgetList()) deleteTreeMembers(user->mainBudgetList());
    context()->processPendingChanges();
    ctrl = std::make_unique<KvOrganizerGuiCtrl>(nullptr);
    view()->resize(300, 600);
    view()->setClockTime(0);
    ctrl->setOpenDatabaseManager(db.get());
    ctrl->updateStructure();
    ctrl->updateLayout();
    posts = 0;
    observer = kvp::NotificationCenter::defaultCenter().addObserver(
        KvOrganizerGuiCtrl::kSelectedElementsChangedNotification, ctrl.get(),
        [this](const kvp::Notification&) { ++posts; });
  }
  void TearDown() override {
    kvp::NotificationCenter::defaultCenter().removeObserver(observer);
    if (ctrl) ctrl->setOpenDatabaseManager(nullptr);
    ctrl.reset();
    LedgerFixture::TearDown();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvAccountSectionCtrl::kCellSizeKey);
  }
  // Deletes the members of a stock or budget folder, deepest first.
  template <class List>
  void deleteTreeMembers(List* list) {
    for (auto* member : list->list_objects()) {
      if (auto* inner = dynamic_cast<List*>(member)) deleteTreeMembers(inner);
      context()->deleteObject(member);
    }
  }
  KvOrganizerMacView* view() const { return ctrl->organizerView(); }
  KvAccountSectionCtrl* section() const { return ctrl->accountSectionCtrl(); }
  KvCDAccountList* folder(const QString& title, KvCDAccountList* parent = nullptr,
                          bool open = true) {
    KvCDAccountList* list = accounts->addNewAccountListToAccountList(parent);
    accounts->changeTitleForAccountList(title, list);
    accounts->changeIsOpenForAccountList(open, list);
    return list;
  }
  KvCDAccount* account(const QString& title, KvCDAccountList* parent = nullptr) {
    KvCDAccount* created = accounts->addNewAccountToAccountList(parent);
    accounts->changeTitleForAccount(title, created);
    return created;
  }
  // Rebuilds and lays out as the finances section does after a change.
  void refresh() {
    ctrl->updateStructure();
    ctrl->updateLayout();
  }
  // The row's frame in section coordinates (y up).
  QRectF rowFrame(kvp::ManagedObject* element) const {
    KvOrganizerStdElementLayer* row = section()->layerForElement(element);
    return row ? row->frame() : QRectF();
  }

  std::unique_ptr<KvOrganizerGuiCtrl> ctrl;
  int posts = 0;
  kvp::NotificationCenter::Token observer{};
};

}  // namespace organizertest
