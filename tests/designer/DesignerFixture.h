#pragma once
// The designer window on a fresh data folder of a private program folder, the clock held
// still and the operator's answers recorded; dialogs opened by the window are answered
// by the test.
#include "ScheduleRows.h"
#include "Clock.h"
#include "DesignUnit.h"
#include "Folders.h"
#include "Table.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class DesignerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(programDir.isValid());
        SetProgramDir(programDir.path());
        SetupDataFolder(DataDir());
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0)));
    }
    void TearDown() override
    {
        form.reset();
        Clock::setSource({});
        SetProgramDir(QString());
    }

    // The window as stExecuteDesign shows it, for two players.
    TDeSignForm& open()
    {
        form = std::make_unique<TDeSignForm>();
        form->SetPlayerCount(2);
        form->show();
        return *form;
    }

    // A button of the window by its name.
    QAbstractButton* button(const char* name) const
    {
        auto* b = form->findChild<QAbstractButton*>(name);
        EXPECT_TRUE(b) << name;
        return b;
    }

    // An empty file under the program folder.
    QString makeFile(const QString& relative)
    {
        return kvtest::makeEmptyFile(programDir.path(), relative);
    }

    // Fills the editor and adds the event with the files.
    void addEvent(const QString& name, const QTime& start, const QTime& end,
                  const QStringList& files)
    {
        form->spSkinEditEventName->setText(name);
        form->spSkinSpinEditBegin_H->setValue(start.hour());
        form->spSkinSpinEditBegin_M->setValue(start.minute());
        form->spSkinSpinEditBegin_S->setValue(start.second());
        form->spSkinSpinEditEnd_H->setValue(end.hour());
        form->spSkinSpinEditEnd_M->setValue(end.minute());
        form->spSkinSpinEditEnd_S->setValue(end.second());
        form->ChooseFiles = [files] { return files; };
        form->spSkinButtonAdd->click();
        form->spSkinButtonAddEvent->click();
    }

    // Rows of a table, each as its fields joined by "|".
    QStringList rows(const QString& table, const QStringList& fields)
    {
        TTable t;
        t.open(DataDir(), table);
        QStringList out;
        for (t.first(); !t.eof(); t.next()) {
            QStringList values;
            for (const QString& f : fields)
                values.append(t.fieldByName(f).asString());
            out.append(values.join("|"));
        }
        return out;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : operatorAnswers.messages)
            texts.append(m.text);
        return texts;
    }

    // Runs `answer` on the next modal dialog, of type T, once it is shown.
    template <typename T> void whenShown(std::function<void(T&)> answer)
    {
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog) << "no dialog of the expected kind";
            answer(*dialog);
        });
    }

    QTemporaryDir programDir;
    kvtest::MessageRecorder operatorAnswers;
    std::unique_ptr<TDeSignForm> form;
};
