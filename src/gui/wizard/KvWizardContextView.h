#pragma once

#include "KvError.h"
#include "KvView.h"

#include <QtCore/QPointer>

#include <QtCore/QList>

#include <functional>
#include <memory>
#include <utility>

class KvCOnlineManager;
class KvLabel;
class KvPopUpButton;
class KvWizardCtrl;
class KvWizardView;
struct KvWizardInformations;

// The base of every step of the set-up wizard: a translucent rounded card with a title, the
// step's controls and a description below them. A step is made anew each time it is shown and
// keeps what it must remember in the shared wizard information. Main thread only.
class KvWizardContextView : public KvView {
 public:
  // Builds a step of class T and runs its `initContextView`; null without controller or
  // information.
  template <class T>
  static T* create(KvWizardCtrl* controller, std::shared_ptr<KvWizardInformations> infos) {
    if (!controller || !infos) return nullptr;
    auto* step = new T(controller, std::move(infos));
    step->initContextView();
    return step;
  }
  ~KvWizardContextView() override;

  KvWizardCtrl* wizardCtrl() const;
  // Cleared when the wizard closes.
  void setWizardCtrl(KvWizardCtrl* controller);
  KvWizardView* wizardMainView() const { return wizardMainView_; }
  void setWizardMainView(KvWizardView* view) { wizardMainView_ = view; }
  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  KvWizardInformations& wizardInfoDict() const { return *wizardInfoDict_; }
  KvLabel* titleLabel() const;
  KvLabel* descriptionLabel() const;

  // ---- What a step overrides.
  virtual void initContextView() {}
  virtual QWidget* firstKeyView() const { return nullptr; }
  // The step's last control leads to `view`.
  virtual void setNextKeyView(QWidget* view);
  // Places title and description; a step calls it first and then places its controls.
  virtual void layoutGUIElements();
  // The height of the step's controls area for a content width.
  virtual double contextContentHeightForWidth(double /*width*/) const { return 0; }
  // Validates and stores the step's values; false keeps the wizard on the step, after the step
  // has shown its reason.
  virtual bool canCloseForNextView() { return true; }

  double neededContextHeightForWidth(double width) const;
  std::optional<double> neededHeight() const override;
  void layoutSubviews() override { layoutGUIElements(); }
  void setFrame(const QRectF& frame) override;
  // Shows a validation message on the database window, or as an alert without one.
  void presentKvError(const KvErrorPtr& error) const;

  static constexpr double borderMargin = 10;
  static constexpr double textFieldHeight = 22;
  static constexpr double textFieldBackgroundHeight = 29;
  static constexpr double buttonHeight = 22;
  double viewDistance() const { return viewDistance_; }

 protected:
  KvWizardContextView(KvWizardCtrl* controller, std::shared_ptr<KvWizardInformations> infos);
  // Bottom of the title, where the controls begin (before `viewDistance`).
  double titleBottom() const;
  // A full-width translucent strip for a text field.
  KvView* newFieldBackground();
  void setTitleKey(const char* key);
  void setDescriptionKey(const char* key);
  // A pop-up of (title, tag) entries; `chosen` runs with the tag of each choice.
  KvPopUpButton* newPopUp(const QList<std::pair<QString, qint64>>& entries,
                          std::function<void(qint64 tag)> chosen);
  // Places a control of `buttonHeight` across the step at the top of the controls area.
  void placeTopControl(QWidget* control) const;
  // Places a field on its strip at `y`; returns the strip's bottom.
  double placeField(KvView* background, QWidget* field, double y) const;

 private:
  QPointer<KvWizardCtrl> wizardCtrl_;
  KvWizardView* wizardMainView_ = nullptr;     // not owned
  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  std::shared_ptr<KvWizardInformations> wizardInfoDict_;
  QPointer<KvLabel> titleLabel_;
  QPointer<KvLabel> descriptionLabel_;
  double viewDistance_ = 10;
};
