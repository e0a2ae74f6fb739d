#include "DesignerCall.h"

#include "ConsoleCore.h"
#include "CommUtils.h"
#include "ConsoleLog.h"
#include "MainUnit.h"

#include <QLibrary>
#include <cstdint>

namespace
{
using TExecuteDesign = bool (*)(QWidget* application, uint16_t playerCount, int32_t top,
                                int32_t left, const char* skinFile);

bool callDesigner(TCardMainForm& form)
{
    QLibrary library(ProgramDir() + DesignerLibraryName);
    if (!library.load()) {
        qCInfo(kvConsole) << "No schedule designer:" << library.errorString();
        return false;
    }
    bool ok = false;
    if (auto execute = reinterpret_cast<TExecuteDesign>(library.resolve("stExecuteDesign"))) {
        const QByteArray skin = ParamInfo.SkinPath.toUtf8();
        ok = execute(&form, PlayerCount, form.y(), form.x(), skin.constData());
    } else {
        qCInfo(kvConsole) << "The schedule designer has no stExecuteDesign";
    }
    library.unload();
    return ok;
}
} // namespace

bool RunDesigner(TCardMainForm& form)
{
    if (form.RefuseWhileBroadcast())
        return false;
    const bool ok = callDesigner(form);
    if (ok)
        form.Core().ReloadTimedPlayers();
    form.setWindowTitle(AppTitle);
    return ok;
}
