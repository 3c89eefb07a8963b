/*
 * Gives an opened project's elements their textures back by walking the session's list once.
 * Inscriptions build theirs from their own mask, while other elements look up a catalog picture
 * and copy its texture handles. An element that fails is skipped, not fatal, and its picture is
 * reported to the caller.
 */
#include "ProjectTextures.h"

#include <QSet>

#include "Catalog.h"
#include "ElementPlacement.h"
#include "GLFuncs.h"
#include "Inscription.h"
#include "EditSession.h"

namespace {

CatalogPicture* FindPicture(TEditSession& session, const QString& group, const QString& name) {
  // Group and picture names come from the element, so they are checked before they are used for
  // the lookup.
  if (!SafeCatalogName(group) || !SafeCatalogName(name)) return nullptr;
  for (CatalogGroup& g : session.Catalog)
    if (g.Name == group)
      for (CatalogPicture& p : g.Pictures)
        if (p.Name == name) return &p;
  return nullptr;
}

}  // namespace

void TGlElementTextures::Release(TPlacedElement& element) { ReleaseInscriptionTexture(element); }

QStringList TGlElementTextures::Restore() {
  TEditSession& session = session_;
  TPictureSource source;
  // The catalog's own reader: only regular files, bounded, so a pipe named by a project cannot
  // block the interface.
  source.Read = ReadCatalogPicture;
  source.MakeTexture = [](const QImage& picture) -> uint32_t {
    // Without a current GL context the result is 0, the value Restore takes as no texture.
    if (!MakeCurrentGL()) return 0;
    return TextureFromGraphic(picture.convertToFormat(QImage::Format_ARGB32), true);
  };
  QStringList missing;
  QSet<QString> named;
  for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
    TPlacedElement& e = session.Elements[size_t(i)];
    if (e.Texture) continue;  // it has one already
    if (e.Category == CategoryInscriptions) {
      if (!e.Mask.isNull() && MakeCurrentGL())
        e.Texture = e.GrayTexture = MaskTextureFromBitmap(e.Mask, true);
      continue;
    }
    CatalogPicture* picture = FindPicture(session, e.Group, e.Picture);
    QString failed;
    if (!picture || !LoadCatalogPicture(*picture, session.CatalogFolder, e.Group,
                                        e.Category == CategoryStickers, source, failed)) {
      const QString name = e.Group + u'/' + e.Picture;
      // Several elements may use one missing picture; it is listed once, in the order met.
      if (!named.contains(name)) {
        named.insert(name);
        missing << name;
      }
      continue;
    }
    // Elements with the same picture share these handles.
    e.Texture = picture->Texture;
    e.GrayTexture = picture->GrayTexture;
    e.Tone = picture->Tone;
  }
  return missing;
}
