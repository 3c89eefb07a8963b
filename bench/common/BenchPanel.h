#pragma once
// The drawing panel the GL benchmarks draw with: shown at the editor's panel size, waited for
// (at most ten seconds) until its context is ready, and made current.
#include <QApplication>
#include <QElapsedTimer>

#include "GLFuncs.h"
#include "View.h"

inline TGLPanel* ShowBenchPanel() {
  auto* panel = new TGLPanel;
  panel->setFixedSize(TViewState::kPanelWidth, TViewState::kPanelHeight);
  panel->OnGLReady = [panel] {
    InitGL(panel, TViewState::kPanelWidth, TViewState::kPanelHeight);
  };
  panel->show();
  QElapsedTimer waited;
  waited.start();
  while (!panel->GLReady() && waited.elapsed() < 10000) QApplication::processEvents();
  MakeCurrentGL();
  return panel;
}
