// Placeholder generator: writes an empty resource list. The real pictures come with the art work.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) return 2;
  QDir().mkpath(argv[1]);
  QImage sheet(16, 16, QImage::Format_RGB888);
  sheet.fill(Qt::white);
  sheet.save(QString(argv[1]) + "/contact-sheet.png");
  QFile qrc(QString(argv[1]) + "/art.qrc");
  if (!qrc.open(QIODevice::WriteOnly)) return 1;
  qrc.write("<RCC><qresource prefix=\"/res\"><file alias=\"PLACEHOLDER\">contact-sheet.png</file></qresource></RCC>\n");
  return 0;
}
