#pragma once

#include "KvView.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

#include "KvColor.h"
#include "KvContentControllerProtocol.h"
#include "KvPreferencePaneInterface.h"

class KvButton;
class KvCOpenDatabaseManager;
class KvLabel;
class KvPopUpButton;
class KvTextField;
class SVGData;

// The base of every pane of the Database section: what the pane list shows of a pane (name,
// second line, icon, indentation), the hosting of its view in the section's content area, and the
// settings look every pane shares (control factories and layout metrics). A pane's controls
// exist only between loadGuiElements and unloadGuiElements; a view that goes while one of its
// own calls may still run is released after this turn of the event loop. The open-database
// manager is not owned. Main thread only.
class KvPreferencePane : public QObject,
                         public KvPreferencePaneInterface,
                         public KvContentControllerProtocol {
 public:
  explicit KvPreferencePane(KvCOpenDatabaseManager* manager = nullptr);
  ~KvPreferencePane() override;
  KvPreferencePane(const KvPreferencePane&) = delete;
  KvPreferencePane& operator=(const KvPreferencePane&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
    openDatabaseManager_ = manager;
  }
  // The name in the pane list; subclasses may derive it from their provider.
  virtual QString paneName() const { return paneName_; }
  const QString& subText() const { return subText_; }
  bool isSubPane() const { return isSubPane_; }
  void setIsSubPane(bool sub) { isSubPane_ = sub; }
  // The bank logo of provider panes; null for none.
  const QImage& icon() const { return icon_; }

  // The list prefers the SVG symbol to the bitmap icon; null here.
  virtual std::shared_ptr<SVGData> svgIcon();
  virtual QImage iconWithScaleFactor(double factor);

  // ---- KvPreferencePaneInterface.
  QWidget* contentView() override;
  bool paneIsDeletable() const override { return false; }
  KvView* paneContentView() const { return contentView_; }

  // ---- KvContentControllerProtocol.
  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override {}
  void unloadGuiElements() override {}
  QWidget* contentHeaderBarView() override { return nullptr; }

  // The command of the provider panes' import-settings button.
  static QString showImportSettingsCommand() { return QStringLiteral("showImportSettings:"); }

  // ---- The settings look. Factories set no frame: the pane's layout sets every frame.
  static KvLabel* createSettingsLabelWithText(const QString& text);
  static KvTextField* createSettingsTextField();
  static KvPopUpButton* createSettingsPopUpButton();
  static KvButton* createSettingsButton();
  static KvColor settingsTextColor();
  static constexpr double paneViewBorderMargin = 20;
  static constexpr double paneViewMargin = 12;
  static constexpr double paneLabelTextFieldSpace = 4;
  static constexpr double paneSectionSpace = 20;
  static constexpr double paneColumnWidth = 320;
  static constexpr double paneTextFieldHeight = 22;
  static constexpr double paneButtonHeight = 22;
  static constexpr double paneLabelInset = 0;
  // The two-column layout of a view `width` wide: the column width (half the full width less
  // half the border margin, each rounded half away from zero) and the right column's x.
  static double columnWidthForWidth(double width);
  static double rightColumnXForWidth(double width);

 protected:
  void setPaneName(const QString& name) { paneName_ = name; }
  void setSubText(const QString& text) { subText_ = text; }
  void setIcon(const QImage& image) { icon_ = image; }
  std::shared_ptr<SVGData>& prefSymbolSVG() { return prefSymbolSVG_; }
  // The symbol `name` (in "svg/") tinted with `color`, made once and kept.
  std::shared_ptr<SVGData> keptSymbol(const char* name, const KvColor& color);
  // Takes the new content view (the pane owns it until releaseContentView).
  void setContentView(KvView* view);
  // Takes the content view out of its superview and frees it after this turn: the view or one
  // of its controls may be the caller.
  void releaseContentView();

 private:
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  QString paneName_;
  QString subText_;
  bool isSubPane_ = false;
  QImage icon_;
  std::shared_ptr<SVGData> prefSymbolSVG_;
  QPointer<KvView> contentView_;
};
