#pragma once

// The main window's dialogs behind one interface: the window asks through it and never builds a
// dialog itself, so tests answer with queues instead of windows.

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

class QPrinter;
class QProgressDialog;
class QWidget;

// The sizes the finished picture can be saved at: the photo's own and the editing size. Full is
// empty when they are the same (nothing to choose). AtFull is the choice, the full size unless
// the user picks the other.
struct TPictureSizes {
  QSize Full;
  QSize Editing;
  bool AtFull = true;
};

enum class TUnsavedAnswer : uint8_t { Save, Discard, Cancel };
// The editor's own questions belong to its window and show no icon; the exit question stands
// alone with the question icon.
enum class TQuestion : uint8_t { Editor, Exit };

class TEditorDialogs {
 public:
  virtual ~TEditorDialogs() = default;
  // The photo to open, the dialog starting in folder; empty when cancelled.
  virtual QString ChoosePhotoFile(const QString& folder) = 0;
  // The project to open (save false, starting in start) or the file to save it as (suggesting
  // start); empty when cancelled.
  virtual QString ChooseProjectFile(bool save, const QString& start) = 0;
  // The file to save the finished picture as, suggesting suggested; filter receives the chosen
  // file filter, sizes the chosen size. Empty when cancelled.
  virtual QString ChooseSaveFile(const QString& suggested, QString& filter,
                                 TPictureSizes& sizes) = 0;
  // A long task's progress, done from 0 to 1: shown once the task has taken about half a second,
  // closed at 1. False once the user has cancelled.
  virtual bool ShowProgress(const QString& text, double done) = 0;
  // The print dialog on printer; false when cancelled.
  virtual bool SetUpPrinter(QPrinter& printer) = 0;
  // A Yes/No question; true on Yes.
  virtual bool Ask(TQuestion kind, const QString& caption, const QString& text) = 0;
  // Unsaved work: save it, discard it, or keep the picture.
  virtual TUnsavedAnswer AskUnsaved(const QString& caption, const QString& text) = 0;
  // Tells the user what failed.
  virtual void ShowError(const QString& text) = 0;
  // Opens a document with the desktop's viewer.
  virtual void OpenDocument(const QString& path) = 0;
};

// The real dialogs: Qt's file, print and message dialogs over owner.
class TDesktopDialogs : public TEditorDialogs {
 public:
  explicit TDesktopDialogs(QWidget* owner);
  QString ChoosePhotoFile(const QString& folder) override;
  QString ChooseProjectFile(bool save, const QString& start) override;
  QString ChooseSaveFile(const QString& suggested, QString& filter, TPictureSizes& sizes) override;
  bool ShowProgress(const QString& text, double done) override;
  bool SetUpPrinter(QPrinter& printer) override;
  bool Ask(TQuestion kind, const QString& caption, const QString& text) override;
  TUnsavedAnswer AskUnsaved(const QString& caption, const QString& text) override;
  void ShowError(const QString& text) override;
  void OpenDocument(const QString& path) override;
  ~TDesktopDialogs() override;

 private:
  QWidget* owner_;
  std::unique_ptr<QProgressDialog> progress_;
  QElapsedTimer progressShown_;  // since the progress dialog was made
};
