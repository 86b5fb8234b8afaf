#pragma once

#include <memory>

class KvAnalyserObjectAccountsGuiCtrl;
class KvAnalyserObjectCategoriesGuiCtrl;
class KvAnalyserObjectContactsGuiCtrl;
class KvAnalyserObjectGuiDelegateProtocol;
class KvAnalyserObjectTagsGuiCtrl;
class KvCAnalyserObjectManagerProtocol;
class KvCDAnalyserObject;
class KvFunctionBar;
class QObject;

// The four filter popovers (accounts, contacts, categories, tags) on the function bar of a
// budget, chart or report pane. Each is made on its first opening with the pane as its delegate;
// its button toggles it below the button, and an opened one keeps the bar from hiding until the
// pane releases the bar when the last of its popovers closes. Main thread only.
class KvAnalyserFilterPopovers {
 public:
  enum class Filter { Accounts, Contacts, Categories, Tags };

  explicit KvAnalyserFilterPopovers(KvAnalyserObjectGuiDelegateProtocol* delegate);
  ~KvAnalyserFilterPopovers();
  KvAnalyserFilterPopovers(const KvAnalyserFilterPopovers&) = delete;
  KvAnalyserFilterPopovers& operator=(const KvAnalyserFilterPopovers&) = delete;

  // Closes the filter's popover when it shows; otherwise opens it for the object below the
  // sender (nothing when the sender is no view) and keeps the bar shown while it is open.
  // The pane checks first that it shows an object.
  void toggle(Filter filter, QObject* sender, KvCDAnalyserObject* object,
              KvCAnalyserObjectManagerProtocol* manager, KvFunctionBar* bar);
  bool anyShowing() const;
  // Closes those that show for another object than `kept` (every one for none).
  void closeExceptFor(const KvCDAnalyserObject* kept);
  // Closes and drops every popover without telling the delegate.
  void closeAll();

  KvAnalyserObjectAccountsGuiCtrl* accounts() const { return accounts_.get(); }
  KvAnalyserObjectContactsGuiCtrl* contacts() const { return contacts_.get(); }
  KvAnalyserObjectCategoriesGuiCtrl* categories() const { return categories_.get(); }
  KvAnalyserObjectTagsGuiCtrl* tags() const { return tags_.get(); }

 private:
  template <typename Ctrl>
  void toggleCtrl(std::unique_ptr<Ctrl>& ctrl, QObject* sender, KvCDAnalyserObject* object,
                  KvCAnalyserObjectManagerProtocol* manager, KvFunctionBar* bar);

  KvAnalyserObjectGuiDelegateProtocol* delegate_;  // not owned
  std::unique_ptr<KvAnalyserObjectAccountsGuiCtrl> accounts_;
  std::unique_ptr<KvAnalyserObjectContactsGuiCtrl> contacts_;
  std::unique_ptr<KvAnalyserObjectCategoriesGuiCtrl> categories_;
  std::unique_ptr<KvAnalyserObjectTagsGuiCtrl> tags_;
};
