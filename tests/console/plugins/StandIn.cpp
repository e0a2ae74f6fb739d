// A stand-in for a library the console loads from its program folder. It counts the
// calls of each export; kvtestCalls gives a count by export name.
#include <map>
#include <string>

class QWidget;

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
std::map<std::string, int>& calls()
{
    static std::map<std::string, int> counts;
    return counts;
}
} // namespace

KV_EXPORT int kvtestCalls(const char* name)
{
    return calls()[name];
}

extern "C" {
__attribute__((visibility("default"))) void* kvtestLastWindow = nullptr;
}

#ifdef KV_HOOKS
KV_EXPORT void InstallHook() { ++calls()["InstallHook"]; }
KV_EXPORT void UnInstallHook() { ++calls()["UnInstallHook"]; }
KV_EXPORT void LoadWinLogoLib() { ++calls()["LoadWinLogoLib"]; }
KV_EXPORT void UnLoadWinLogoLib() { ++calls()["UnLoadWinLogoLib"]; }
#endif

#ifdef KV_TOOL
KV_EXPORT const char* stGetMenuName()
{
    ++calls()["stGetMenuName"];
    return KV_MENU_NAME;
}
#ifdef KV_TOOL_STARTUP
KV_EXPORT void stStartup() { ++calls()["stStartup"]; }
#endif
#ifdef KV_TOOL_UNRESOLVED
extern "C" void kvtestNowhere(); // defined by no library
#endif
KV_EXPORT void stExecute(QWidget* window)
{
    ++calls()["stExecute"];
    kvtestLastWindow = window;
#ifdef KV_TOOL_UNRESOLVED
    kvtestNowhere();
#endif
}
#endif
