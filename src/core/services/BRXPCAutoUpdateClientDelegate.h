#pragma once

// What the updater tells its client (by default the application delegate) and asks of it around
// an installation. Every message has an empty default; a client says which installation hook it
// answers, since the updater picks between the waiting and the asynchronous preparation by that.
// Called on the main thread only.
class BRXPCAutoUpdateClientDelegate {
 public:
  virtual ~BRXPCAutoUpdateClientDelegate() = default;

  // After every evaluated reply: 1 a newer version exists, 0 none, -1 no update information.
  virtual void updateResult(int) {}
  // A check whose request was sent has ended.
  virtual void updateDidEnd() {}

  // Whether the client answers prepareForUpdateInstall (preferred) or only the asynchronous form.
  virtual bool answersPrepareForUpdateInstall() const { return false; }
  virtual bool answersPrepareForUpdateInstallAsync() const { return false; }
  // Before the helper starts; returns when the application is ready to be replaced.
  virtual void prepareForUpdateInstall() {}
  // The same without waiting: the client later calls continueInstall() or
  // cancelInstallByClient() on the updater.
  virtual void prepareForUpdateInstallAsync() {}
  // The installation did not take place and the application still runs.
  virtual void updateInstallFailed() {}
};
