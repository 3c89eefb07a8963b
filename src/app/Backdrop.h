#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <initializer_list>
#include <memory>

class TColorChooser;
class TElementsChooser;
class TInscriptionEditor;
class TMainEditor;
class TEditSession;

struct TBackTiming {
  int startMs = 1000;  // intro → windows created
  int endMs = 4000;    // credits → program ends
};

// The black full-screen backdrop: shows the intro picture, creates the other windows once a
// second after start, and shows the credits picture for the last four seconds of a run. It is
// the program's composition root: it owns the editing session and hands it to every window.
class TBackdrop : public QWidget {
  Q_OBJECT
 public:
  explicit TBackdrop(TBackTiming timing = TBackTiming());
  ~TBackdrop() override;

  void ShowBackdrop();  // covers the whole screen

  void LoadIntro();
  // Creates the colour chooser and the editor and shows the editor; the rest follows the
  // editor's first frame (StartRest).
  void StartEditor();
  // The element chooser, the inscription editor and the credits picture.
  void StartRest();
  // Reads the credits picture behind the editor, once; a file that cannot be read is reported
  // and the intro stays.
  void LoadCredits();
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

  TEditSession& Session() { return *session_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void SetArrowCursor(std::initializer_list<QWidget*> windows);

  std::unique_ptr<TEditSession> session_;
  QImage writing_;
  bool creditsLoaded_ = false;
};
