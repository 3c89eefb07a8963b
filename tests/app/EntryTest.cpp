/*
 * Checks how the program decides between a launcher run and a real run, and what each sets up.
 * Most tests call the entry functions in-process, with a callback that records the splash start
 * instead of performing it; the last runs the real executable in a temporary folder. Application
 * objects and the default locale are process-wide, so each test must leave none of its own behind.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTemporaryDir>
#include <QTranslator>
#include <vector>

#include "entry.h"

namespace {

struct Started {
  QString program, dir;
  QStringList args;
};

// Each case pairs a full argument list, program name included, with the expected answer.
class EntryArgs : public ::testing::TestWithParam<std::pair<std::vector<const char*>, bool>> {};

TEST_P(EntryArgs, OnlyExactNoSplashIsTheRealRun) {
  QStringList args;
  for (const char* a : GetParam().first) args << a;
  EXPECT_EQ(IsNormalRun(args), GetParam().second) << args.join(' ').toStdString();
}

// The option counts only in exactly this case and directly after the program name; whatever
// follows it is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryArgs,
    ::testing::Values(std::make_pair(std::vector<const char*>{"carstyler"}, false),
                      std::make_pair(std::vector<const char*>{"carstyler", "-nosplash"}, true),
                      std::make_pair(std::vector<const char*>{"carstyler", "-nosplash", "x"}, true),
                      std::make_pair(std::vector<const char*>{"carstyler", "-NOSPLASH"}, false),
                      std::make_pair(std::vector<const char*>{"carstyler", "x", "-nosplash"}, false),
                      std::make_pair(std::vector<const char*>{"carstyler", ""}, false)));

TEST(Entry, LauncherRunStartsSplashFromTheProgramFolder) {
  std::vector<Started> calls;
  char arg0[] = "carstyler";
  // The different capital makes this a launcher run, although the option looks almost right.
  char arg1[] = "-Nosplash";
  char* argv[] = {arg0, arg1, nullptr};
  const int code = ProgramEntry(2, argv, [&](const QString& p, const QStringList& a,
                                             const QString& d) {
    calls.push_back({p, d, a});
    return true;
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].program.endsWith("/splash"));
  EXPECT_TRUE(calls[0].args.isEmpty());
  // Also proves that the folder handed over ends in a slash.
  EXPECT_EQ(calls[0].program, calls[0].dir + "splash");
  EXPECT_EQ(QCoreApplication::instance(), nullptr);  // nothing of the run outlives it
}

// The language option reaches the editor through the splash program; the locale needs no help.
TEST(Entry, LauncherRunPassesTheLanguageOn) {
  const struct {
    std::vector<const char*> argv;
    QStringList passed;
  } cases[] = {{{"carstyler", "--lang", "en"}, {"--lang", "en"}},
               {{"carstyler", "--lang=pl"}, {"--lang", "pl"}},
               {{"carstyler", "x"}, {}}};
  for (const auto& c : cases) {
    // argv needs writable characters, which string literals are not. The storage is filled before
    // any pointer is taken and must outlive the call.
    std::vector<QByteArray> storage(c.argv.begin(), c.argv.end());
    std::vector<char*> argv;
    for (QByteArray& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    QStringList passed;
    ProgramEntry(int(storage.size()), argv.data(),
                 [&](const QString&, const QStringList& a, const QString&) {
                   passed = a;
                   return true;
                 });
    EXPECT_EQ(passed, c.passed);
  }
}

// Qt's own buttons and dialogs speak the interface language: Polish through Qt's Polish
// translation, English as Qt is.
TEST(Entry, QtTextsFollowTheLanguage) {
  int argc = 1;
  char arg0[] = "carstyler";
  char* argv[] = {arg0, nullptr};
  // Translators are installed on an application object, so one must exist; it keeps a reference to
  // argc, which therefore has to live as long.
  QCoreApplication app(argc, argv);
  const QString yes = QStringLiteral("&Yes");
  {
    // Each language gets its own scope: a translator removes itself when destroyed, so English
    // leaves nothing behind for the Polish half.
    QTranslator texts;
    EXPECT_TRUE(ApplyLanguageToQt(TLanguage::English, texts));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
  }
  {
    QTranslator texts;
    ASSERT_TRUE(ApplyLanguageToQt(TLanguage::Polish, texts))
        << "Qt's Polish translation (qt6-translations-l10n) is missing from "
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    EXPECT_EQ(QLocale().language(), QLocale::Polish);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Tak"));
    QCoreApplication::removeTranslator(&texts);
  }
  // The default locale outlives the application object and would otherwise stay Polish for later
  // tests.
  QLocale::setDefault(QLocale::c());
}

// The real executable, started without "-nosplash" and without any display: it must start the
// splash program beside it and end at once, creating no window (which would need a display).
TEST(Entry, ExecutableLauncherRunNeedsNoDisplay) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString exe = dir.filePath("carstyler");
  // Copied so that the program beside it is the script written below, not the real splash.
  ASSERT_TRUE(QFile::copy(CARSTYLER_EXE, exe));
  QFile splash(dir.filePath("splash"));
  ASSERT_TRUE(splash.open(QIODevice::WriteOnly));
  // The script leaves its working directory in a file, which shows both that it ran and where.
  splash.write("#!/bin/sh\npwd > started-in\n");
  // Closed before the launch because Linux refuses to execute a file still open for writing.
  splash.close();
  splash.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With neither variable set, an attempt to create a window would find no display and fail the
  // run.
  env.remove("DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  run.setProcessEnvironment(env);
  run.start(exe, {});
  ASSERT_TRUE(run.waitForFinished(10000));
  EXPECT_EQ(run.exitCode(), 0);
  QFile marker(dir.filePath("started-in"));
  // The launcher does not wait for the splash program, so the marker may appear after it has
  // ended; allow up to 100 * 20 ms = 2 seconds.
  for (int i = 0; i < 100 && !marker.exists(); ++i) QThread::msleep(20);
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  // The temporary path may contain symbolic links, so the expected side is resolved first.
  EXPECT_EQ(QString::fromLocal8Bit(marker.readAll()).trimmed(),
            QFileInfo(dir.path()).canonicalFilePath());
}

}  // namespace
