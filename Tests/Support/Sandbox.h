#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace DoravIVA::Testing {

/// A private settings and data location for one test program: points the XDG folders into a
/// temporary folder before anything of Qt reads them, so that no test ever touches the user's
/// own settings or cache. Create it first thing in main, before QCoreApplication.
class Sandbox {
public:
    Sandbox() {
        if (!folder_.isValid()) {
            std::fputs("cannot create a temporary folder for the settings\n", stderr);
            std::abort();
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder_.filePath("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder_.filePath("cache")));
    }

    QString path() const { return folder_.path(); }

    /// Empties the application's settings store, so that each test starts as a fresh install.
    static void clearSettings() {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "DoravIVA", "DoravIVA");
        settings.clear();
        settings.sync();
    }

private:
    QTemporaryDir folder_;
};

} // namespace DoravIVA::Testing

/// A QtTest main whose tests run against a sandboxed settings store.
#define DORAVIVA_SANDBOXED_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv) {                                                                        \
        const DoravIVA::Testing::Sandbox sandbox;                                                            \
        QCoreApplication app(argc, argv);                                                                    \
        TestClass tests(sandbox.path());                                                                     \
        return QTest::qExec(&tests, argc, argv);                                                             \
    }

/// The same for tests of widgets, which need a QApplication (include <QApplication>).
#define DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char** argv) {                                                                        \
        const DoravIVA::Testing::Sandbox sandbox;                                                            \
        QApplication app(argc, argv);                                                                        \
        TestClass tests(sandbox.path());                                                                     \
        return QTest::qExec(&tests, argc, argv);                                                             \
    }
