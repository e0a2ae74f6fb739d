#include "DesignerCall.h"

#include "CommUtils.h"
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "ProgramLibrary.h"

#include <QWidget>
#include <cstdint>
#include <optional>

namespace
{
using TExecuteDesign = bool (*)(QWidget* application, uint16_t playerCount, int32_t top,
                                int32_t left, const char* skinFile);

// The designer's answer: true when it was left with OK; none when it could not be called.
std::optional<bool> callDesigner(TWindowHost& host)
{
    const auto execute = reinterpret_cast<TExecuteDesign>(ProgramLibraryExport(
        ProgramDir() + DesignerLibraryName, "stExecuteDesign", QStringLiteral("schedule designer")));
    if (!execute)
        return std::nullopt;
    const QByteArray skin = host.Core().App().Settings.Params.SkinPath.toUtf8();
    QWidget* window = host.HostWidget();
    return execute(window, PlayerCount, window->y(), window->x(), skin.constData());
}
} // namespace

bool RunDesigner(TWindowHost& host)
{
    if (host.RefuseWhileBroadcast())
        return false;
    const std::optional<bool> ok = callDesigner(host);
    // The designer writes every change as it is made, whether it is left with OK or
    // 取消: the players whose day changed load it again, the others play on undisturbed.
    if (ok)
        host.Core().RefreshTimedPlayers();
    host.HostWidget()->setWindowTitle(AppTitle);
    return ok.value_or(false);
}
