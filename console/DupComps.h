#pragma once
// Unique component names, so that a second copy of a panel gets names of its own:
// a name the owner already holds gets 1, 2, … appended until it is free.
#include <QString>

class QObject;

QString UniqueComponentName(const QObject* owner, const QString& name);
