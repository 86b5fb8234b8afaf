/*
 * Defines the side of a merge that answers back: a question arrives as a method call, and the
 * implementer replies through the engine pointer passed along, not by a return value. The named
 * resource methods are inline forwarders that add a ResourceKind and call one of three virtual
 * methods, so overriding those three covers every kind and both ways of calling. The end reports
 * and the password and key file calls are pure virtual and have to be implemented. The class
 * itself keeps no state.
 */
#pragma once

#include "KvError.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

// Declared by name only, since this header merely passes pointers; code that calls an answer
// method needs the engine's own header, as the source file with the defaults shows.
class KvCDatabaseMergeEngineInterface;
class KvDatabaseMergeGuiCtrlProtocol;

// The starter of a merge: it hears how the merge ended and answers the engine's questions about
// passwords, key files and resource files. Every call arrives on the main thread. A question is
// answered by calling the named answer method of the engine exactly once, later or before the
// call returns, also when there is nothing to give (the merge thread waits for it without a
// time-out).
//
// The resource-file families have defaults with the least behaviour (no folder, no file, a new
// folder offered is removed), so a delegate without resource files need not implement them.
class KvDatabaseMergeDelegateProtocol {
 public:
  using Engine = KvCDatabaseMergeEngineInterface;
  // The four resource kinds, each as a plain working copy and as the encrypted stored form.
  enum ResourceKind {
    // Values start at 0 and alternate plain and encrypted: 0 and 1 are category images, 2 and 3
    // contact images, 4 and 5 account images, 6 and 7 media files.
    DecryptedCategoryImages,
    EncryptedCategoryImages,
    DecryptedContactImages,
    EncryptedContactImages,
    DecryptedAccountImages,
    EncryptedAccountImages,
    DecryptedMediaFiles,
    EncryptedMediaFiles,
    // Not a kind but the number of them, 8, because the numbering starts at 0. It has to stay last
    // to remain right, and it must not be passed as a kind.
    ResourceKindCount
  };

  // Virtual so that an implementation deleted through a pointer to this class runs its own
  // destructor.
  virtual ~KvDatabaseMergeDelegateProtocol() = default;

  // ---- The end reports (the merge thread waits until they return).
  virtual void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine* manager) = 0;
  // Carries no error, which keeps a cancelled merge apart from a failed one.
  virtual void mergeCanceledforMergeManager(Engine* manager) = 0;
  // The delegate takes over the result store file.
  virtual void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& storeURL,
                                                                             Engine* manager) = 0;

  // ---- Questions. Answer: databasePasswordAnswer (null text: cancel).
  virtual void passwordForDatabaseNameForMergeManager(const QString& question, Engine* manager) = 0;
  // Answer: fileURLAnswer with the key file, a null URL when there is none.
  virtual void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl& databaseURL,
                                                              Engine* manager) = 0;
  // Waited for: the delegate moves the new key file to where it is kept, or removes it.
  virtual void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl& keyFileURL,
                                                                       const QUrl& databaseURL,
                                                                       Engine* manager) = 0;

  // ---- Resource files, by kind (the named selectors below forward here). Listing answer:
  // fileNamesArrayForContentsOfFolderAnswer (none when the folder does not exist). File answer:
  // fileURLAnswer (null when the file does not exist). A new folder is taken over.
  virtual void contentsOfFolderOfKindForDatabaseURLForMergeManager(ResourceKind kind,
                                                                   const QUrl& databaseURL,
                                                                   Engine* manager);
  // The default calls no answer method here: it tests the manager for null and then deletes the
  // folder with everything in it, whatever the kind. A delegate that wants the files has to
  // override this.
  virtual void saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(ResourceKind kind,
                                                                        const QUrl& folderURL,
                                                                        const QUrl& databaseURL,
                                                                        Engine* manager);
  // The default ignores both the kind and the name, so to the engine every file looks absent.
  virtual void localFileURLOfKindForImageNameForDatabaseURLForMergeManager(ResourceKind kind,
                                                                           const QString& name,
                                                                           const QUrl& databaseURL,
                                                                           Engine* manager);

  // The controller to show this merge, or null (the main GUI controller then makes one).
  virtual std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> mergeGuiCtrl() { return nullptr; }

  // ---- The named members of the three families.
  void contentsOfDecryptedCategoryImageFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                           Engine* manager) {
    // The forwarders are not virtual: a method of the same name in a derived class would only hide
    // them and would be missed by calls through this type. Behaviour is changed in the method
    // called here.
    contentsOfFolderOfKindForDatabaseURLForMergeManager(DecryptedCategoryImages, url, manager);
  }
  // The reply goes through the same engine method as for the plain copies and carries only the
  // names, so it does not say which folder they come from.
  void contentsOfEncryptedCategoryImageFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                           Engine* manager) {
    contentsOfFolderOfKindForDatabaseURLForMergeManager(EncryptedCategoryImages, url, manager);
  }
  // The URL names the database, not the folder; finding the folder from database and kind is the
  // override's work.
  void contentsOfDecryptedContactImageFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                          Engine* manager) {
    contentsOfFolderOfKindForDatabaseURLForMergeManager(DecryptedContactImages, url, manager);
  }
  // Without an override this ends in an empty list, the same answer as for a folder that does not
  // exist.
  void contentsOfEncryptedContactImageFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                          Engine* manager) {
    contentsOfFolderOfKindForDatabaseURLForMergeManager(EncryptedContactImages, url, manager);
  }
  // The call inside is dispatched virtually, so an override in the derived class is reached
  // although this body is inline.
  void contentsOfDecryptedAccountImageFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                          Engine* manager) {
    contentsOfFolderOfKindForDatabaseURLForMergeManager(DecryptedAccountImages, url, manager);
  }
  // An override that switches over the kind sees the value 5 from here and 4 from the method
  // above.
  void contentsOfEncryptedAccountImageFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                          Engine* manager) {
    contentsOfFolderOfKindForDatabaseURLForMergeManager(EncryptedAccountImages, url, manager);
  }
  // Media files take the same route as the images, so one override serves both and only the
  // constant differs.
  void contentsOfDecryptedMediaFilesFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                        Engine* manager) {
    contentsOfFolderOfKindForDatabaseURLForMergeManager(DecryptedMediaFiles, url, manager);
  }
  // A null manager is passed on unchecked; the default then gives no answer at all.
  void contentsOfEncryptedMediaFilesFolderForDatabaseURLForMergeManager(const QUrl& url,
                                                                        Engine* manager) {
    contentsOfFolderOfKindForDatabaseURLForMergeManager(EncryptedMediaFiles, url, manager);
  }
  // The offered folder comes first and the database second, and they are passed on in that order.
  // Both are QUrl, so a swap would still compile, and the default would then delete what the
  // database URL points to.
  void saveNewLocalDecryptedCategoryImageFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                                const QUrl& url,
                                                                                Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(DecryptedCategoryImages, folder, url,
                                                             manager);
  }
  // The folder is handed over with this call. With the default it is already gone when the call
  // returns, so the caller must not count on its files afterwards.
  void saveNewLocalEncryptedCategoryImageFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                                const QUrl& url,
                                                                                Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(EncryptedCategoryImages, folder, url,
                                                             manager);
  }
  // The new images arrive as a whole folder and not file by file; an override has to deal with the
  // complete tree.
  void saveNewLocalDecryptedContactImageFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                               const QUrl& url,
                                                                               Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(DecryptedContactImages, folder, url,
                                                             manager);
  }
  // The encrypted folder is offered by a call of its own, so an override takes the two forms of
  // one resource separately.
  void saveNewLocalEncryptedContactImageFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                               const QUrl& url,
                                                                               Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(EncryptedContactImages, folder, url,
                                                             manager);
  }
  // A folder URL that is not a local file is left untouched by the default, for this kind as for
  // the others.
  void saveNewLocalDecryptedAccountImageFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                               const QUrl& url,
                                                                               Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(DecryptedAccountImages, folder, url,
                                                             manager);
  }
  // The URLs are references to the caller's objects; an override that puts the work off has to
  // copy them before it returns.
  void saveNewLocalEncryptedAccountImageFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                               const QUrl& url,
                                                                               Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(EncryptedAccountImages, folder, url,
                                                             manager);
  }
  // The method's name says Media where the listing says MediaFiles, but both pass
  // DecryptedMediaFiles, so the new folder and the listing belong to the same kind.
  void saveNewLocalDecryptedMediaFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                        const QUrl& url,
                                                                        Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(DecryptedMediaFiles, folder, url,
                                                             manager);
  }
  // Passes the value 7, the highest real kind; a table indexed by kind needs ResourceKindCount
  // entries to hold it.
  void saveNewLocalEncryptedMediaFolderURLForDatabaseURLForMergeManager(const QUrl& folder,
                                                                        const QUrl& url,
                                                                        Engine* manager) {
    saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(EncryptedMediaFiles, folder, url,
                                                             manager);
  }
  // The name moves from first to second place because the virtual method takes the kind first. The
  // URL is again the database's, while the file's own place comes back through fileURLAnswer.
  void localDecryptedCategoryImageURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                               const QUrl& url,
                                                                               Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(DecryptedCategoryImages, name, url,
                                                                manager);
  }
  // The name is passed on unchanged, with no suffix added for the encrypted form; an override
  // whose stored files are named differently has to map it.
  void localEncryptedCategoryImageURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                               const QUrl& url,
                                                                               Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(EncryptedCategoryImages, name, url,
                                                                manager);
  }
  // The reply is a bare URL without name or kind, so it can only be matched to this question by
  // answering once and in turn.
  void localDecryptedContactImageURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                              const QUrl& url,
                                                                              Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(DecryptedContactImages, name, url,
                                                                manager);
  }
  // A delegate that overrides the listing needs the file lookup too: with the default here, each
  // name it listed would be answered with a null URL.
  void localEncryptedContactImageURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                              const QUrl& url,
                                                                              Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(EncryptedContactImages, name, url,
                                                                manager);
  }
  // Nothing is tested on the way, not even an empty name; whether the file exists is for the
  // override to find out.
  void localDecryptedAccountImageURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                              const QUrl& url,
                                                                              Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(DecryptedAccountImages, name, url,
                                                                manager);
  }
  // Uses the same constant as the listing and the saving of encrypted account images, so the three
  // calls speak of one folder.
  void localEncryptedAccountImageURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                              const QUrl& url,
                                                                              Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(EncryptedAccountImages, name, url,
                                                                manager);
  }
  // ImageName is wording shared with the other kinds; here the name is that of a media file, as
  // the constant shows.
  void localDecryptedMediaFileURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                           const QUrl& url,
                                                                           Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(DecryptedMediaFiles, name, url,
                                                                manager);
  }
  // One more resource would need two enum values before the count and a plain and an encrypted
  // forwarder in each of the three families, six methods in all.
  void localEncryptedMediaFileURLForImageNameForDatabaseURLForMergeManager(const QString& name,
                                                                           const QUrl& url,
                                                                           Engine* manager) {
    localFileURLOfKindForImageNameForDatabaseURLForMergeManager(EncryptedMediaFiles, name, url,
                                                                manager);
  }
};
