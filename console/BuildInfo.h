#pragma once
// What the about box says of the program itself: its version and the day it was built.
#include <QDate>
#include <QString>

// The project's version, as the build was given it.
QString ProgramVersion();
// The day this program was compiled.
QDate BuildDate();
// "版本：0.1　构建日期：2026-12-16".
QString VersionText();
