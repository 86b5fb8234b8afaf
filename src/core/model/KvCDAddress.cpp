#include "KvCDAddress.h"

#include "KvCDContact.h"

void KvCDAddress::prepareForDeletion()
{
    KvCDAddressBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}

QString KvCDAddress::address_type_for_gui() const
{
    return KvCDContact::localizedLabelTypeForTypeString(address_type());
}

QString KvCDAddress::shortDescription() const
{
    // The country registry that names ISO codes is not part of the model: the stored country
    // text is shown as it is.
    QStringList lines;
    for (const QString& part : {street(), zip(), city(), state(), country()})
        if (!part.isEmpty())
            lines.append(part);
    return lines.join(QLatin1Char('\n'));
}
