#include "KvCDAccountRelationship.h"

#include "KvCDContact.h"

void KvCDAccountRelationship::prepareForDeletion()
{
    KvCDAccountRelationshipBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}

QString KvCDAccountRelationship::account_relationship_type_for_gui() const
{
    return KvCDContact::localizedLabelTypeForTypeString(account_relationship_type());
}

QString KvCDAccountRelationship::shortDescription() const
{
    QStringList lines;
    for (const QString& part : {bank_id(), account_id(), bic(), iban(), bank_name()})
        if (!part.isEmpty())
            lines.append(part);
    // Country names come from the country registry, which is not part of the model; the
    // FinTS country code stands for the country here.
    if (country() > 0)
        lines.append(QString::number(country()));
    return lines.join(QLatin1Char('\n'));
}
