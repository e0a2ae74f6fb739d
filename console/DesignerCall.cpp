#include "DesignerCall.h"

#include "ConsoleCore.h"
#include "CommUtils.h"
#include "ConsoleLog.h"
#include "MainUnit.h"
#include "ProgramLibrary.h"

#include <cstdint>

namespace
{
using TExecuteDesign = bool (*)(QWidget* application, uint16_t playerCount, int32_t top,
                                int32_t left, const char* skinFile);

bool callDesigner(TCardMainForm& form)
{
    const auto execute = reinterpret_cast<TExecuteDesign>(ProgramLibraryExport(
        ProgramDir() + DesignerLibraryName, "stExecuteDesign", QStringLiteral("schedule designer")));
    if (!execute)
        return false;
    const QByteArray skin = ParamInfo.SkinPath.toUtf8();
    return execute(&form, PlayerCount, form.y(), form.x(), skin.constData());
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
