#include "seeds.h"

SeedList Seeds() {
  const QByteArray main =
      "[data]\r\nNbGroups=3\r\n[groups]\r\ngroup1=g\r\ngroup2=missing\r\ngroup3=../g\r\n";
  const QByteArray group =
      "[data]\r\nNbPics=3\r\n[pics]\r\npic1=a\r\npic1w=200\r\npic1h=120\r\npic2=a\r\n"
      "pic2w=x\r\npic3=b\r\n";
  return {
      {"catalog.bin", main + '\0' + group},
      {"cp1250.bin", QByteArray("[data]\nNbGroups=1\n[groups]\ngroup1=g\n") + '\0' +
                         "[data]\nNbPics=1\n[pics]\npic1=a\npic1w=\xB9\n"},
      {"main_only.bin", "[data]\nNbGroups=2\n"},
      // Each count within bounds, their product not: unnamed groups read the main file.
      {"many_groups.bin", "[data]\r\nNbGroups=10000\r\nNbPics=10000\r\n"},
  };
}
