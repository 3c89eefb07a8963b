#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

class TColorChooser;
class TElementsChooser;
class TInscriptionEditor;
class TMainEditor;

struct TBackTiming {
  int startMs = 1000;  // intro → windows created
  int endMs = 4000;    // credits → program ends
};

// The black full-screen backdrop: shows the intro picture, creates every other window once a
// second after start, and shows the credits picture for the last four seconds of a run.
class TBackdrop : public QWidget {
  Q_OBJECT
 public:
  explicit TBackdrop(TBackTiming timing = TBackTiming());
  ~TBackdrop() override;

  void ShowBackdrop();  // covers the whole screen

  void LoadIntro();
  void StartEditor();
  void EndCredits();
  // Shows the credits: CreditsTimer ends the program, a click or a key on the backdrop ends it sooner.
  void StartCredits();

  // Writes text straight onto the backdrop (the hidden key word's greeting); it stays until the
  // picture underneath is replaced.
  void WriteText(const QString& text, const QFont& font, const QColor& color, QPoint at);

  QTimer StartTimer;
  QTimer CreditsTimer;
  QImage Picture;  // the centred picture: intro, later the credits

  TColorChooser* ColorChooser = nullptr;
  TElementsChooser* ElementsChooser = nullptr;
  TInscriptionEditor* InscriptionEditor = nullptr;
  TMainEditor* MainEditor = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QImage writing_;
};

extern TBackdrop* Backdrop;
