#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "KvTransferPrintingEditControlsView.h"
#include "KvTransferPrintingEditView.h"
#include "KvTransferPrintingTemplateDescriptionProtocol.h"
#include "KvTransferPrintingTemplateEditingProtocol.h"
#include "KvTransferPrintingTemplateProtocol.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"

class KvTransferPrintingControlsView;

namespace transfertest {

// A stand-in for the transfer-printing window: the template controls, the canvas and the edit
// controls over a real template store, with just enough of a controller to apply each change
// to the template the way the window will.
class TransferTestWindow : public QWidget,
                           public KvTransferPrintingTemplateProtocol,
                           public KvTransferPrintingTemplateEditingProtocol,
                           public KvTransferPrintingTemplateDescriptionProtocol {
 public:
  TransferTestWindow();
  ~TransferTestWindow() override;

  KvTransferTemplateStore& store() { return store_; }
  KvTransferPrintingControlsView* controls() const { return controls_; }
  KvTransferPrintingEditView* canvas() const { return canvas_; }
  KvTransferPrintingEditControlsView* editControls() const { return editControls_; }
  const std::vector<QString>& announcedPaths() const { return announced_; }
  int printRequests() const { return printRequests_; }

  // Edit mode: a new canvas over the current template with the first element selected.
  void startEditing();

  void transferTemplateDidChangeToTemplateAtPath(const QString& path) override;
  void transferTemplateShouldShowInPrintDialogueWithSender(QObject*) override { ++printRequests_; }
  void transferTemplatePaperAlignment(int) override {}
  void guiElementWasSelectedInEditView(const KvTransferTemplateElementRef& element) override;
  void selectedGuiElementChangedPositionTo(const QPointF& point) override;
  void transferTemplateDidChangeSettingsForTypeWithObject(qint32 type,
                                                          const QVariant& value) override;
  void selectNextTextElement() override;
  void selectPrevTextElement() override;
  void templateDidChangeDescription(const std::optional<QVariantMap>& description) override;

 private:
  void select(const KvTransferTemplateElementRef& element);

  KvTransferTemplateStore store_;
  KvTransferPrintingControlsView* controls_ = nullptr;
  KvTransferPrintingEditView* canvas_ = nullptr;
  KvTransferPrintingEditControlsView* editControls_ = nullptr;
  std::vector<QString> announced_;
  int printRequests_ = 0;
};

}  // namespace transfertest
