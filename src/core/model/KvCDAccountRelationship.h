#pragma once

#include "KvCDAccountRelationshipBase.h"

// A bank account of a contact.
class KvCDAccountRelationship : public KvCDAccountRelationshipBase {
public:
    using KvCDAccountRelationshipBase::KvCDAccountRelationshipBase;

    // The display text of the label (`account_relationship_type`).
    QString account_relationship_type_for_gui() const;
    // Bank code, account number, BIC, IBAN, bank name and country, the present ones one a line.
    QString shortDescription() const;

protected:
    // Writes the delete log of kind "AccountRelationship".
    void prepareForDeletion() override;
};
