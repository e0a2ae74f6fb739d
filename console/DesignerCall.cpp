#include "DesignerCall.h"

#include "CommUtils.h"
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "ProgramLibrary.h"

#include <QWidget>
#include <cstdint>

namespace
{
using TExecuteDesign = bool (*)(QWidget* application, uint16_t playerCount, int32_t top,
                                int32_t left, const char* skinFile);

bool callDesigner(TWindowHost& host)
{
    const auto execute = reinterpret_cast<TExecuteDesign>(ProgramLibraryExport(
        ProgramDir() + DesignerLibraryName, "stExecuteDesign", QStringLiteral("schedule designer")));
    if (!execute)
        return false;
    const QByteArray skin = host.Core().App().Settings.Params.SkinPath.toUtf8();
    QWidget* window = host.HostWidget();
    return execute(window, PlayerCount, window->y(), window->x(), skin.constData());
}
} // namespace

bool RunDesigner(TWindowHost& host)
{
    if (host.RefuseWhileBroadcast())
        return false;
    const bool ok = callDesigner(host);
    if (ok)
        host.Core().ReloadTimedPlayers();
    host.HostWidget()->setWindowTitle(AppTitle);
    return ok;
}
