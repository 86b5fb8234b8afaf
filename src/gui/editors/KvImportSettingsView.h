#pragma once

#include "KvDateTextViewProtocol.h"
#include "KvView.h"

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <array>

class KvCDAccount;
class KvCDOnlineProvider;
class KvCOpenDatabaseManager;
class KvCOnlineManagerInterface;
class KvCheckbox;
class KvDateTextView;
class KvLabel;
class KvMenuItem;
class KvPopUpButton;
class KvScrollView;
class KvTextField;

// The panel that edits how the online import treats an account's fetched transactions: seven
// switches, the import period (maximum days, earliest date) and the refresh interval. Account
// mode (account and open database set) and provider mode (provider and open database) send every
// change to the database's online manager; dictionary mode (neither) keeps the settings in its
// own working dictionary and `reloadInterval` for the set-up wizard. After every change the
// settings are read back and shown. The account, provider and manager are not owned. Main thread
// only.
class KvImportSettingsView : public KvView, public KvDateTextViewProtocol {
 public:
  // The check boxes, in the order they are shown.
  enum Switch {
    FormatWords,
    AutoAssignCategories,
    KillSpaces,
    AutoAssignContacts,
    AutoCreateContacts,
    MarkWithFlag,
    PushToUserNotificationCenter,
    SwitchCount
  };
  static QString keyForSwitch(Switch which);
  // The highest number of days the field stores: larger entries are clamped, never wrapped.
  static constexpr qint64 kMaxDaysLimit = 2147483647;

  explicit KvImportSettingsView(const QRectF& frame, KvCDAccount* account = nullptr,
                                QWidget* parent = nullptr);
  ~KvImportSettingsView() override;

  KvCDAccount* currentAcc() const { return currentAcc_; }
  void setCurrentAcc(KvCDAccount* account);
  KvCDOnlineProvider* onlineProvider() const { return onlineProvider_; }
  void setOnlineProvider(KvCDOnlineProvider* provider);
  KvCOpenDatabaseManager* openDBManager() const { return openDBManager_; }
  void setOpenDBManager(KvCOpenDatabaseManager* manager) { openDBManager_ = manager; }
  // Tests and owners without an open database may hand the online manager directly.
  void setOnlineManagerForTesting(KvCOnlineManagerInterface* manager) { onlineManager_ = manager; }
  const QVariantMap& import_settings_dict() const { return dict_; }
  bool hasImportSettingsDict() const { return hasDict_; }
  void setImport_settings_dict(const std::optional<QVariantMap>& dictionary);
  qint32 reloadInterval() const { return reloadInterval_; }

  QString titleText() const;
  void setTitleText(const QString& text);
  bool showImportSettingsLabel() const;
  void setShowImportSettingsLabel(bool show);
  bool drawSeperatorLines() const;
  void setDrawSeperatorLines(bool draw);
  QMarginsF edgeInsets() const { return edgeInsets_; }
  void setEdgeInsets(const QMarginsF& insets);
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

  QWidget* firstKeyView() const;
  QWidget* lastKeyView() const;

  // ---- Actions ----
  void changeSwitch(Switch which);
  void changeMaxDaysToLoad();
  void changeLoadInterval(const KvMenuItem* sender);
  void dateViewDidChangeDateWithStringValue(KvDateTextView& view, const QDateTime& date,
                                            const QString& text) override;
  void updateOnlineProviderRelations();
  void colorThemeDidChange();

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

  KvCheckbox* checkbox(Switch which) const;
  KvTextField* maxDaysField() const;
  KvLabel* maxDaysLabel() const;
  KvLabel* maxDaysDescription() const;
  KvDateTextView* minDateView() const;
  KvLabel* minDateDescription() const;
  KvPopUpButton* intervalPopUp() const;
  KvLabel* titleLabel() const;

 private:
  enum class Mode { Account, Provider, Dictionary };
  Mode mode() const;
  KvCOnlineManagerInterface* onlineManager() const;
  // Lays the controls out for `width`; returns the total height (only measures when !apply).
  double layoutForWidth(double width, bool apply) const;

  KvCDAccount* currentAcc_ = nullptr;
  KvCDOnlineProvider* onlineProvider_ = nullptr;
  KvCOpenDatabaseManager* openDBManager_ = nullptr;
  KvCOnlineManagerInterface* onlineManager_ = nullptr;
  QVariantMap dict_;
  bool hasDict_ = false;
  qint32 reloadInterval_ = 7200;
  QMarginsF edgeInsets_;
  QPointer<KvScrollView> scrollView_;
  QPointer<KvView> contentView_;
  QPointer<KvLabel> titleLabel_;
  QString titleText_;
  std::array<QPointer<KvCheckbox>, SwitchCount> checkboxes_;
  QPointer<KvView> topSeparator_;
  QPointer<KvView> bottomSeparator_;
  bool separatorsShown_ = true;
  QPointer<KvLabel> periodLabel_;
  QPointer<KvTextField> maxDaysField_;
  QPointer<KvLabel> maxDaysLabel_;
  QPointer<KvLabel> maxDaysDescription_;
  QPointer<KvDateTextView> minDateView_;
  QPointer<KvLabel> minDateDescription_;
  QPointer<KvLabel> intervalLabel_;
  QPointer<KvPopUpButton> intervalPopUp_;
};
