#include "Catalog.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "IniFile.h"
#include "RegularFile.h"


namespace {

// Counts are read from files that anyone may edit; a wild one must not exhaust the memory.
constexpr int kMaxCount = 10000;

int ReadCount(const TIniFile& ini, const QString& section, const QString& key) {
  bool ok = false;
  const int n = ini.ReadString(section, key).toInt(&ok);
  return ok ? std::clamp(n, 0, kMaxCount) : 0;
}

int ReadSize(const TIniFile& ini, const QString& key) {
  bool ok = false;
  const int n = ini.ReadString(QStringLiteral("pics"), key).toInt(&ok);
  return ok ? n : 512;
}

QString ReadName(const TIniFile& ini, const QString& section, const QString& key) {
  const QString name = ini.ReadString(section, key);
  return SafeCatalogName(name) ? name : QString();
}

QString GroupFolder(const QString& folder, const QString& group) {
  return folder + group + '/';
}

}  // namespace

bool SafeCatalogName(const QString& name) {
  return !name.contains('/') && !name.contains('\\') && !name.contains(QLatin1String(".."));
}

QString ThumbnailPath(const QString& folder, const QString& group, const QString& picture) {
  return GroupFolder(folder, group) + "small/" + picture + "m.png";
}

QString BigPicturePath(const QString& folder, const QString& group, const QString& picture) {
  return GroupFolder(folder, group) + "big/" + picture + ".png";
}

QString GrayPicturePath(const QString& folder, const QString& group, const QString& picture) {
  return GroupFolder(folder, group) + "gray/" + picture + ".png";
}

std::vector<CatalogGroup> ReadCatalog(const QString& path) {
  const TIniFile main = TIniFile::FromFile(path);
  std::vector<CatalogGroup> groups(ReadCount(main, QStringLiteral("data"), QStringLiteral("NbGroups")));
  const QString folder = QFileInfo(path).path() + '/';
  // Each group file is read once, however many groups name it (thousands of unnamed groups all
  // read the main file).
  QHash<QString, TIniFile> files;
  // Every listed entry costs a look-up and possibly a thumbnail read, so the entries of all the
  // groups together are bounded, not only each group's count: a group gets what is left.
  int entriesLeft = kMaxCatalogPictures;
  for (size_t i = 0; i < groups.size(); ++i) {
    CatalogGroup& g = groups[i];
    g.Name = ReadName(main, QStringLiteral("groups"), "group" + QString::number(i + 1));
    // A group without a name reads the main file as its group file, as its path then says.
    const QString groupPath = GroupFolder(folder, g.Name) + "data.ini";
    auto known = files.constFind(groupPath);
    if (known == files.constEnd()) known = files.insert(groupPath, TIniFile::FromFile(groupPath));
    const TIniFile& file = *known;
    const int listed =
        std::min(ReadCount(file, QStringLiteral("data"), QStringLiteral("NbPics")), entriesLeft);
    entriesLeft -= listed;
    g.Pictures.clear();
    g.Pictures.reserve(size_t(listed));
    g.SavedTopIndex = 0;
    // A picture whose thumbnail cannot be read is left out; the rest of the group still shows.
    for (int j = 0; j < listed; ++j) {
      CatalogPicture p;
      const QString key = "pic" + QString::number(j + 1);
      p.Name = ReadName(file, QStringLiteral("pics"), key);
      p.PlaceWidth = ReadSize(file, key + 'w');
      p.PlaceHeight = ReadSize(file, key + 'h');
      p.Loaded = false;
      if (p.Name.isEmpty() || !ReadCatalogPicture(ThumbnailPath(folder, g.Name, p.Name), p.Thumbnail))
        continue;
      g.Pictures.push_back(std::move(p));
    }
    g.PictureCount = int(g.Pictures.size());
  }
  return groups;
}

bool ReadCatalogPicture(const QString& path, QImage& picture) {
  QByteArray bytes;
  return ReadRegularFile(path, &bytes, qint64(64) << 20) && picture.loadFromData(bytes, "PNG");
}
