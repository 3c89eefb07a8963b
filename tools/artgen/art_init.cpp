#include <QtCore/qglobal.h>

#include "art.h"

// Outside any namespace: Q_INIT_RESOURCE must name the global initialiser rcc generated.
static void InitArtOnce() {
  Q_INIT_RESOURCE(art);
}

void InitArtResources() {
  static const bool done = (InitArtOnce(), true);
  (void)done;
}
