/*
 * Returns a name that no descendant of the owner holds yet, counting up from 1: with "Panel" and
 * "Panel1" taken, "Panel2" comes back.
 */
#include "DupComps.h"

#include <QObject>

QString UniqueComponentName(const QObject* owner, const QString& name)
{
    if (!owner || !owner->findChild<QObject*>(name))
        return name;
    for (int i = 1;; ++i) {
        const QString candidate = name + QString::number(i);
        if (!owner->findChild<QObject*>(candidate))
            return candidate;
    }
}
