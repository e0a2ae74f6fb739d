#pragma once
// Qt's own texts in Chinese: the file and folder dialogs (打开, 查找范围, 文件名, 取消), the
// standard buttons and the edits' context menus, for the console and the libraries it
// loads.
#include <QString>

// The folder of the program folder that holds Qt's translation files.
inline constexpr const char* QtTranslationsFolder = "translations";

// Installs Qt's Chinese translation (qtbase_zh_CN.qm) for the application: from the
// program folder's translations/ when it is there, else from Qt's own translations
// folder. False, logged, when neither has it: Qt's dialogs then speak English.
bool InstallQtTranslations();
