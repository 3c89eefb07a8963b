#pragma once

#include <QStringList>

#include "ElementTextures.h"

class TEditSession;

// The window's element textures for one session: inscriptions free theirs when deleted; an opened
// project's elements get theirs again from Restore.
class TGlElementTextures : public TElementTextures {
 public:
  explicit TGlElementTextures(TEditSession& session) : session_(session) {}
  void Release(TPlacedElement& element) override;
  // Makes the textures of an opened project's elements: catalog pictures found by group and name
  // (loaded on first use and shared, as the element chooser does), inscriptions from their
  // masks. Returns "group/picture" for each catalog picture that cannot be found or read; those
  // elements keep no texture and are drawn as outlines.
  QStringList Restore() override;

 private:
  TEditSession& session_;
};
