#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "ButtonImage.h"
#include "Image.h"

// The editor's main window: drawing panel, mode buttons, tool panel, player controls.
class TMainEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TMainEditor(QWidget* parent = nullptr);
  ~TMainEditor() override;

  void ShowCentred();

  void FormCreate();
  void LoadTools(const QString& mode);
  void BounceUpAll(TButtonImage* except);
  void EnabledTrue();

  // Mode buttons.
  void ButtonImage13Click(TButtonImage*);
  void ButtonImage27Click(TButtonImage*);
  void ButtonImage7Click(TButtonImage*);
  void ButtonImage8Click(TButtonImage*);
  void ButtonImage9Click(TButtonImage*);
  void ButtonImage12Click(TButtonImage*);
  void ButtonImage10Click(TButtonImage*);
  void ButtonImage11Click(TButtonImage*);
  void ButtonImage28Click(TButtonImage*);

  void ButtonImage25Click(TButtonImage*);  // minimise
  void ButtonImage26Click(TButtonImage*);  // exit question
  void ButtonImage31Click(TButtonImage*);  // help
  void Edit1Change();

  // Hides the editor and lets the backdrop show the credits; closeVariant also releases the
  // view's context and the audio device.
  void ShutdownSequence(bool closeVariant);

  // Every image button in component order.
  std::vector<TButtonImage*> ImageButtons() const;
  std::vector<TButtonImage*> ToolSlots() const;  // the ten "TOOLS" buttons, slots 1..10

  TImage* ImageBack;
  TButtonImage *ButtonImage1, *ButtonImage2, *ButtonImage3, *ButtonImage4, *ButtonImage5,
      *ButtonImage6;
  QLabel* Label2;
  TImage *Image1, *Image2;
  TButtonImage *ButtonImage13, *ButtonImage27, *ButtonImage7, *ButtonImage8, *ButtonImage9,
      *ButtonImage12, *ButtonImage10, *ButtonImage11, *ButtonImage28;
  TButtonImage* ButtonImage14;
  TButtonImage *ButtonImage15, *ButtonImage16, *ButtonImage17, *ButtonImage18, *ButtonImage19,
      *ButtonImage20, *ButtonImage21, *ButtonImage22;
  TButtonImage* ButtonImage29;
  TButtonImage *ButtonImage23, *ButtonImage24;
  TImage *Image3, *Image4, *Image5, *Image6;
  TButtonImage *ButtonImage25, *ButtonImage26;
  QWidget* Panel1;
  QWidget* Panel2;
  TButtonImage* ButtonImage30;
  QWidget* Panel3;
  TButtonImage* ButtonImage31;
  QPushButton *Button1, *Button2;
  QLabel* Label1;
  QLineEdit* Edit1;
  QTimer Timer1;
  QTimer Timer2;

  // Called once the editor is hidden for the credits (the backdrop starts its end timer).
  std::function<void()> OnHiddenForCredits;
  // Opens a document with the desktop's viewer; replaceable so tests see what was asked.
  std::function<void(const QString&)> OpenDocument;
  // Answers the exit question; replaceable so tests need no dialog. True means Yes.
  std::function<bool(const QString& caption, const QString& text)> AskQuestion;

  // Writes text straight onto the backdrop window (the hidden key word's greeting).
  std::function<void(const QString&, const QFont&, const QColor&, QPoint)> WriteOnBackdrop;

  QString WebAddress = QStringLiteral("www.carstyler.example");

 protected:
  void closeEvent(QCloseEvent*) override;

 private:
  TButtonImage* MakeButton(int left, int top, int width, int height, const QString& caption,
                           bool bounceUp, QWidget* parent = nullptr);
  TImage* MakeImage(int left, int top, int width, int height);
  void ModeClick(const QString& key, bool needsPhoto, const std::function<void()>& setState);

  std::vector<TButtonImage*> buttons_;  // component order
  bool shutdownStarted_ = false;
};

extern TMainEditor* MainEditor;
