#include "DesignerCall.h"

#include "ConsoleCore.h"
#include "CommUtils.h"
#include "ConsoleLog.h"
#include "MainUnit.h"
#include "ProgramLibrary.h"

#include <cstdint>
#include <optional>

namespace
{
using TExecuteDesign = bool (*)(QWidget* application, uint16_t playerCount, int32_t top,
                                int32_t left, const char* skinFile);

// The designer's answer: true when it was left with OK; none when it could not be called.
std::optional<bool> callDesigner(TCardMainForm& form)
{
    const auto execute = reinterpret_cast<TExecuteDesign>(ProgramLibraryExport(
        ProgramDir() + DesignerLibraryName, "stExecuteDesign", QStringLiteral("schedule designer")));
    if (!execute)
        return std::nullopt;
    const QByteArray skin = ParamInfo.SkinPath.toUtf8();
    return execute(&form, PlayerCount, form.y(), form.x(), skin.constData());
}
} // namespace

bool RunDesigner(TCardMainForm& form)
{
    if (form.RefuseWhileBroadcast())
        return false;
    const std::optional<bool> ok = callDesigner(form);
    // The designer writes every change as it is made, whether it is left with OK or
    // 取消: the players whose day changed load it again, the others play on undisturbed.
    if (ok)
        form.Core().RefreshTimedPlayers();
    form.setWindowTitle(AppTitle);
    return ok.value_or(false);
}
