#pragma once
// The stand-in libraries of tests/console/plugins: copied into a program folder under
// the name the console looks for, and held loaded by the test so that their call counts
// outlive the console's own loading and unloading.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>

class TStandIn
{
public:
    // Copies the stand-in (kvtest_hooks, kvtest_tool, …) to target and, with hold,
    // loads it there.
    TStandIn(const QString& standIn, const QString& target, bool hold = true) : m_path(target)
    {
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        const QString source = QStringLiteral(KV_STANDINS_DIR "/lib%1.so").arg(standIn);
        EXPECT_TRUE(QFile::copy(source, target)) << qPrintable(source);
        // Held by the loader itself, below Qt's own count of loads.
        if (hold) {
            m_handle = dlopen(QFile::encodeName(target).constData(), RTLD_NOW);
            EXPECT_TRUE(m_handle) << dlerror();
        }
    }
    ~TStandIn()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    TStandIn(const TStandIn&) = delete;
    TStandIn& operator=(const TStandIn&) = delete;
    int calls(const char* name) const
    {
        using TCalls = int (*)(const char*);
        auto count = m_handle ? reinterpret_cast<TCalls>(dlsym(m_handle, "kvtestCalls")) : nullptr;
        return count ? count(name) : -1;
    }
    void* lastWindow() const
    {
        auto* window = m_handle ? static_cast<void**>(dlsym(m_handle, "kvtestLastWindow")) : nullptr;
        return window ? *window : nullptr;
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    void* m_handle = nullptr;
};
