#pragma once

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QImage>

#include <functional>
#include <memory>

class KvMenu;
class SVGData;

// A menu item with a tag, a represented object (found by identity) and a state: 1 on (checked),
// 0 off, -1 mixed (a dash in the check column). Pictures are fitted into 16 × 16 points. Its
// action is named and performed while its target lives. An item switched on tells its menu's
// delegate. Main thread only.
class KvMenuItem : public QAction {
 public:
  using Action = std::function<void(KvMenuItem& item)>;

  explicit KvMenuItem(const QString& title = QString(), QObject* parent = nullptr);
  // A picture larger than 16 × 16 points is fitted into it keeping its proportions.
  KvMenuItem(const QString& title, const QImage& image, const QString& actionName,
             const QObject* target, Action action, QObject* parent = nullptr);
  ~KvMenuItem() override;

  // The picture fitted into 16 × 16 points (its pixels kept, its ratio raised).
  static QImage fittedImage(const QImage& image);

  qint64 tag() const { return tag_; }
  void setTag(qint64 tag) { tag_ = tag; }
  const std::shared_ptr<const void>& representedObject() const { return representedObject_; }
  void setRepresentedObject(std::shared_ptr<const void> object) {
    representedObject_ = std::move(object);
  }
  int state() const { return state_; }
  void setState(int state);
  const QImage& image() const { return image_; }
  void setImage(const QImage& image);
  void setImageFromSVGData(const std::shared_ptr<SVGData>& svg);
  void setActionForTarget(const QString& name, const QObject* target, Action action);
  const QString& actionName() const { return actionName_; }

  KvMenu* submenu() const;
  void setSubmenu(KvMenu* menu);
  // The menu the item was added to (not owned).
  KvMenu* kvMenu() const;
  void setKvMenu(KvMenu* menu);

 private:
  void updateLook();

  qint64 tag_ = 0;
  std::shared_ptr<const void> representedObject_;
  int state_ = 0;
  QImage image_;
  QString actionName_;
  QPointer<const QObject> target_;
  Action action_;
  QPointer<KvMenu> menu_;
  QPointer<KvMenu> submenu_;
  std::unique_ptr<KvMenu> ownedSubmenu_;  // a submenu without a parent goes with its item
};
