// The launcher's companion: shows the intro picture small for a moment, then starts the editor
// for real with "-nosplash" and the language it was given.
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include "Device.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList passOn = LanguageArguments(QApplication::arguments());
  SetInterfaceLanguage(ChooseLanguage(QApplication::arguments(),
                                      [](const char* name) { return qEnvironmentVariable(name); }));
  QLabel splash;
  splash.setWindowFlags(Qt::FramelessWindowHint | Qt::SplashScreen);
  const QImage intro = LoadBitmapResource(QStringLiteral("INTRO"));
  if (!intro.isNull())
    splash.setPixmap(QPixmap::fromImage(
        intro.scaled(intro.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  splash.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    splash.move(screen->geometry().center() - splash.rect().center());
  splash.show();
  QTimer::singleShot(1200, [passOn] {
    QProcess::startDetached(ProgramDir() + "carstyler", QStringList{QStringLiteral("-nosplash")} + passOn,
                            ProgramDir());
    QApplication::quit();
  });
  return QApplication::exec();
}
