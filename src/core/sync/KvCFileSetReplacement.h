#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// Puts a set of files in the place of their targets (a database's key file, store and sync
// metadata) so that the targets are all old or all new, also after the process ended half-way:
// each old target keeps a second name in an aside folder, a journal there lists them, and only
// then do the new files replace the targets, each in one rename. The journal's removal is the
// commit point; a journal found later (at the next start) puts the old files back.
//
// No link is followed in the replacement's folders: the aside folder, the folder holding it, the
// package and every folder and kept copy in them are opened as what they are (a link in the place
// of one is refused, or removed itself), and every step acts through the folders opened at the
// check, so a folder swapped for a link meanwhile carries no removal or rename elsewhere. Links
// above them (to the data folder, the databases folder) are the user's and are followed.
class KvCFileSetReplacement {
 public:
  static const QString kAsideFolderName;  // "SetAside"

  // `moves` are (source, target) pairs, every target inside the folder `package`; sources are
  // moved when `moveSources`, else copied. `failsToTakeOver` lets test runs make the take-over
  // of a target (by its file name) fail or end the process there. False, with every target as
  // before, when any step failed or a target lies outside the package (also through a link in
  // it, or a package or target that is a link); false with the journal kept when an old file
  // could not go back (rollBackInterrupted retries).
  static bool replace(const QList<QPair<QString, QString>>& moves, const QString& aside,
                      const QString& package, bool moveSources,
                      const std::function<bool(const QString&)>& failsToTakeOver = {});

  // Puts back the old files of a replacement that did not reach its commit point, and removes
  // the aside folder. The journal's package is taken as a folder directly in `packagesFolder`,
  // and nothing outside it is touched: a package that is a link, a line that passes through a
  // link in the package, or a kept copy that is a link makes the journal damaged, and a link the
  // line names is removed or replaced itself. An aside folder that is a link is removed as the
  // link; a folder holding it that is a link is left untouched (nothing to do). True when
  // there was nothing to do or everything went back; false keeps the journal and the old files in
  // the aside folder: for another attempt, or for good when the journal is damaged (cut short or
  // not written by a replacement).
  static bool rollBackInterrupted(const QString& aside, const QString& packagesFolder);

  // A replacement that has not been rolled back yet.
  struct Interrupted {
    bool pending = false;  // a journal is in the aside folder
    bool damaged = false;  // it cannot be followed; its old files stay where they are
    QString package;       // the package it names; empty when not even that can be read
  };
  static Interrupted interrupted(const QString& aside, const QString& packagesFolder);

  // Test runs: called once a journal has been written or read and checked, before anything is
  // taken over or put back (to change the folders between the check and the act). None: no call.
  static void setBetweenCheckAndActForTesting(std::function<void()> hook);
};
