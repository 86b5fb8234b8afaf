#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <optional>

#include "KvColor.h"
#include "KvMenuInternalDelegateProtocol.h"
#include "View.h"

class KvImageView;
class QPainterPath;
class KvMenu;
class KvMenuItem;

// The pop-up button: pops its menu (a KvMenu, also with submenus and tags) with the selected item
// over the button, and shows the selected item's title and picture, also for a selection made
// deep in a submenu. Control type 0 is the system look (a Fusion combo box), any other type the
// inspector field look (2 without the field background). Optionally posts
// "KvPopUpButtonMouseDownNotification" before the menu opens. Main thread only.
class KvPopUpButton : public kvp::View<QAbstractButton>, public KvMenuInternalDelegateProtocol {
 public:
  explicit KvPopUpButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvPopUpButton() override;

  static const QString& mouseDownNotification();  // "KvPopUpButtonMouseDownNotification"

  // ---- Menu and selection ----
  KvMenu* menu() const;
  void setMenu(KvMenu* menu);  // takes ownership
  void addItem(KvMenuItem* item);
  void selectItem(KvMenuItem* item);
  void selectItemAtIndex(qint64 index);
  void selectItemWithTitle(const QString& title);
  bool selectItemWithTag(qint64 tag);
  KvMenuItem* selectedItem() const;
  QString titleOfSelectedItem() const;

  void menuDidSelectItem(KvMenu& menu, KvMenuItem* item) override;
  KvMenuItem* currentSelectedItem() const override { return selectedItem(); }
  void setCurrentSelectedItem(KvMenuItem* item) override;
  void updateVisibleContentOfButton() override;

  // ---- Look ----
  int controlType() const { return controlType_; }
  void setControlType(int type);
  const QString& title() const { return title_; }
  void setTitle(const QString& title);
  KvColor titleColor() const { return titleColor_; }
  void setTitleColor(const std::optional<KvColor>& color);
  bool notStdTitleColor() const { return notStdTitleColor_; }
  const std::optional<KvColor>& arrowsColor() const { return arrowsColor_; }
  void setArrowsColor(const std::optional<KvColor>& color) { arrowsColor_ = color; }
  bool showImage() const { return showImage_; }
  void setShowImage(bool on);
  bool showTitle() const { return showTitle_; }
  void setShowTitle(bool on);
  bool postNotificationForMouseDown() const { return postNotification_; }
  void setPostNotificationForMouseDown(bool on) { postNotification_ = on; }
  QFont fontKavaro() const { return font(); }
  void setFontKavaro(const QFont& font) { setFont(font); }
  static QFont standardFont();
  KvImageView* imageView() const;
  QRectF rectOfImageView() const;
  QRectF rectOfArrow() const;
  // The shape of the keyboard focus ring of the button's own drawing: the bounds inset by 2
  // as a rounded rectangle of radius 4.
  QPainterPath focusRingMask() const;
  double neededWidth() const;
  void colorThemeDidChange();

  // Control type 0 widens `frame` by the system bezel (2 left, 3 right).
  void setFrame(const QRectF& frame) override;
  void resizeWithOldSuperviewSize(const QSizeF& oldSuperSize) override;
  void layoutImageView();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Opens the menu with the selected item over the button.
  virtual void openMenu();

 private:
  void initImageView();
  void drawArrowsInRect(QPainter& painter, const QRectF& rect) const;
  void showItem(KvMenuItem* item);

  int controlType_ = 0;
  QString title_;
  QPointer<KvMenuItem> selectedItem_;
  QPointer<KvMenuItem> platformSelectedItem_;
  KvColor titleColor_;
  bool notStdTitleColor_ = false;
  std::optional<KvColor> arrowsColor_;
  bool showImage_ = false;
  bool showTitle_ = true;
  bool postNotification_ = false;
  QPointer<KvImageView> imageView_;
  QPointer<KvMenu> menu_;
};
