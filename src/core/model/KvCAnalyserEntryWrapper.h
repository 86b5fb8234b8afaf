#pragma once

#include "Decimal.h"
#include "ObjectID.h"

class KvCDBasisEntry;
class KvCDCategory;
class KvCDContact;

// An entry or split as an analysis counts it: its amount with the analysis' sign and, when
// converted, in the analysed currency (`isCircaAmount` when the conversion used a rate other
// than the entry's day). `isPlainEntry` tells that the object stands for the entry itself
// (no split, no conversion). The entity pointers belong to the context the analyser read;
// `originalManagedObjectID` carries the entry across threads. A value: copy freely.
class KvCAnalyserEntryWrapper {
 public:
  kvp::Decimal amount;
  bool isCircaAmount = false;
  bool isPlainEntry = false;
  KvCDCategory* category = nullptr;
  KvCDContact* transfer_contact = nullptr;
  KvCDBasisEntry* originalEntry = nullptr;
  kvp::ObjectID originalManagedObjectID;
  // The category's and contact's IDs, kept when the objects are replaced for another context.
  kvp::ObjectID categoryID;
  kvp::ObjectID contactID;
};
